#!/usr/bin/env bash
# The show end to end, headless in virtual time: the sequence and its timing, the quit and
# screenshot keys, and frames at chosen times against stored hashes.
#   show_test.sh QUILLIMAR ARCHIVE CFL HASHFILE [--update]
set -u
bin=$1 data=$2 cfl=$3 hashes=$4 update=${5:-}
scene_hashes="$(dirname "$hashes")/scene_frames.sha256"
. "$(dirname "$0")/../check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # run NAME ARGS...: in its own folder, stdout to NAME.out, status to $rc
  local name=$1; shift
  mkdir -p "$work/$name"
  (cd "$work/$name" && "$bin" --headless --virtual-time --seed 7 --data "$data" "$@" >"$work/$name.out" 2>"$work/$name.err")
  rc=$?
}
"$cfl" cat "$data" 'dat\ansi.txt' >"$work/ansi.txt" || { echo "FAIL: no ANSI text in the archive"; exit 1; }
ends_with_ansi() { tail -c "$(stat -c %s "$work/ansi.txt")" "$work/$1.out" | cmp -s - "$work/ansi.txt"; }
flag_time() { sed -n "s/.*\"part\":\"$2\".*\"m1\\.$3\":\\([0-9]*\\).*/\\1/p" "$work/$1/timeline.json"; }
flag2_time() { sed -n "s/.*\"part\":\"$2\".*\"m2\\.$3\":\\([0-9]*\\).*/\\1/p" "$work/$1/timeline.json"; }
field() { sed -n "s/.*\"part\":\"$2\".*\"$3\":\\([0-9]*\\).*/\\1/p" "$work/$1/timeline.json"; }

# 1. The first half plays through: lights, then waves, each ending on its last sync; frames
#    at chosen times match the stored hashes. They are screenshots taken through injected "s"
#    keys while the waves part fades its picture in and blends into the 3D view, and one with
#    the emblem it stamps between syncs 6 and 7.
#    Other frames are written by "frame" keys (frame-T.tga): the frame on screen at exactly that
#    virtual time; and "presents" keys write every frame presented while the clock reads T
#    (frame-T-N.tga), for frames the driver shows one after another without a wait.
shots="67300:s,67900:s,80000:s,82500:s,84000:s,88000:s,92000:s,96000:s,127000:s"
# The lights: drifting, the grey flash and the kick on sync 0, the burn-out after sync 1; the
# cross-fade after them.
shots="$shots,20000:frame,36600:frame,36700:frame,45000:frame,60000:frame,65000:frame"
# The picture between the modules: fading in, shown, fading out.
shots="$shots,171000:frame,175000:frame,180500:frame"
# The planet fading in over the film, under the grey strobe, with logos in the motion blur,
# after the jump to the moon, with an emblem, and its last frame.
shots="$shots,183000:frame,203500:frame,212500:frame,224000:frame,226300:frame,241000:frame,277050:frame"
# The translucent knot fading in, turning, environment mapped; the mirror part's logos, the
# knot flying in, orbiting, and the fade after it has flown out.
shots="$shots,280000:frame,290000:frame,310000:frame,322000:frame,342000:frame,356000:frame,372000:frame,382000:frame"
# Each white frame the driver presents before an animation, with the animation's first frame
# (before animation 2 also the cross-fade's last frame);
# the animations; the cross-fade after the translucent part and the mirror part's own fade in;
# the cross-fade after the mirror part; the white and black frames before the tunnel.
shots="$shots,277139:presents,277600:frame,331400:frame,331936:presents,332500:frame,334000:frame"
shots="$shots,386500:frame,441932:presents"
run full --timeline timeline.json --keys "$shots"
check "full run exits 0 (got $rc)" '[ $rc -eq 0 ]'
check "banner first" 'head -c 80 "$work/full.out" | grep -q "\"Quillimar\" (project codename \"Mirelle\") version release 2.0"'
check "ANSI text last" 'ends_with_ansi full'
parts() { sed -n "s/.*\"part\":\"\([^\"]*\)\".*/\1/p" "$work/$1/timeline.json" | tr "\n" "," | tr " " "_"; }
check "parts in order" '[ "$(parts full | cut -d, -f1-2)" = "lights,waves" ]'
l_end=$(field full lights last_ms); l_flag=$(flag_time full lights 2)
w_end=$(field full waves last_ms); w_flag=$(flag_time full waves 9)
check "lights ends on sync 2 (last frame $l_end, flag $l_flag)" '[ -n "$l_flag" ] && [ $((l_flag - l_end)) -ge 0 ] && [ $((l_flag - l_end)) -le 80 ]'
check "waves ends on sync 9 (last frame $w_end, flag $w_flag)" '[ -n "$w_flag" ] && [ $((w_flag - w_end)) -ge 0 ] && [ $((w_flag - w_end)) -le 80 ]'
check "waves starts after lights" '[ "$(field full waves first_ms)" -gt "$l_end" ]'
p_end=$(field full planet last_ms); p_flag=$(flag2_time full planet 18)
check "planet plays after waves" '[ -n "$p_end" ] && [ "$(field full planet first_ms)" -gt "$w_end" ]'
check "planet ends on sync 18 (last frame $p_end, flag $p_flag)" '[ -n "$p_flag" ] && [ $((p_flag - p_end)) -ge 0 ] && [ $((p_flag - p_end)) -le 35 ]'
check "animation 1 follows the planet" '[ "$(field full "animation 1" first_ms)" -ge "$p_flag" ]'
t_end=$(field full translucent last_ms); t_flag=$(flag2_time full translucent 24)
m_end=$(field full mirror last_ms); m_flag=$(flag2_time full mirror 53); m_depart=$(flag2_time full mirror 52)
check "translucent plays after animation 1" '[ -n "$t_end" ] && [ "$(field full translucent first_ms)" -gt "$(field full "animation 1" last_ms)" ]'
check "translucent ends on sync 24 (last frame $t_end, flag $t_flag)" '[ -n "$t_flag" ] && [ $((t_flag - t_end)) -ge 0 ] && [ $((t_flag - t_end)) -le 38 ]'
check "mirror plays after animation 2" '[ -n "$m_end" ] && [ "$(field full mirror first_ms)" -gt "$(field full "animation 2" last_ms)" ]'
# The mirror part ends on sync 53, or earlier when its fade lands on full brightness: then at
# least the 100 frames of the fly-out after sync 52.
check "mirror ends on sync 53 or its fade (last frame $m_end, flag $m_flag)" \
  '{ [ -n "$m_flag" ] && [ $((m_flag - m_end)) -ge 0 ] && [ $((m_flag - m_end)) -le 30 ]; } ||
   { [ -z "$m_flag" ] && [ -n "$m_depart" ] && [ $((m_end - m_depart)) -ge 2970 ]; }'
(cd "$work/full" && sha256sum image*.tga frame-*.tga) >"$work/frames.sha256"
# The presents before the tunnel: white, black, then the tunnel's first frame.
flat() { [ "$(tail -c 192000 "$work/full/$1" | tr -d "$2" | wc -c)" = 0 ]; }
check "white, then black before the tunnel" 'flat frame-441932-1.tga "\377" && flat frame-441932-2.tga "\000" && [ -f "$work/full/frame-441932-3.tga" ]'
check "a white frame before each animation" 'flat frame-277139-1.tga "\372" && flat frame-331936-2.tga "\372"'

# 1b. The 3D scene part: its row in the timeline, its end on sync 59 within a frame, six frames
#     of each flash, and frames at chosen times (taken in a second run, at times found in the
#     first) against stored hashes.
s_first=$(field full scene first_ms); s_end=$(field full scene last_ms); s_flag=$(flag2_time full scene 59)
f54=$(flag2_time full scene 54); f57=$(flag2_time full scene 57)
check "scene row with frames" '[ -n "$s_first" ] && [ "$(field full scene frames)" -gt 0 ]'
check "scene ends on sync 59 within a frame (last frame $s_end, flag $s_flag)" '[ -n "$s_flag" ] && [ $((s_flag - s_end)) -ge 0 ] && [ $((s_flag - s_end)) -le 56 ]'
if [ -n "$s_first" ] && [ -n "$f54" ] && [ -n "$f57" ]; then
  # Frame k of the part starts at s_first + 28 k; a key just before a frame's start is seen there.
  # A frame before the first flash; the flash starts on the frame that first sees flag 54: shots
  # on its sixth and seventh frames; one while emblem C blinks.
  run scene --keys "$((s_first + 28 * 10 - 10)):s,$((f54 + 5 * 28 - 10)):s,$((f54 + 6 * 28 - 10)):s,$((f57 + 28 * 20 - 10)):s,$((f57 + 28 * 21)):escape"
  check "scene run exits 0" '[ $rc -eq 0 ]'
  white() { [ "$(tail -c 192000 "$work/scene/$1" | tr -d '\372' | wc -c)" = 0 ]; }
  check "sixth frame of the flash is white" 'white image02.tga'
  check "seventh frame of the flash is not" '! white image03.tga'
  (cd "$work/scene" && sha256sum image*.tga) >"$work/scene_frames.sha256"
  [ "$update" = "--update" ] || check "scene frames match the stored hashes" 'diff "$scene_hashes" "$work/scene_frames.sha256"'
fi

# 2. Escape during the lights part skips the rest; module 2 is never loaded.
run escape --timeline timeline.json --keys 10000:escape
check "escape exits 0" '[ $rc -eq 0 ]'
check "escape still prints the ANSI text" 'ends_with_ansi escape'
check "escape: only the lights part ran" '[ "$(grep -c "\"part\"" "$work/escape/timeline.json")" = 1 ]'
check "escape ends the lights part at once" '[ "$(field escape lights last_ms)" -lt 10100 ]'

# 3. Closing the window counts as Escape.
run close --timeline timeline.json --keys 10000:close
check "close exits 0" '[ $rc -eq 0 ] && ends_with_ansi close'
check "close: only the lights part ran" '[ "$(grep -c "\"part\"" "$work/close/timeline.json")" = 1 ]'

# 4. "S" writes image01.tga: an uncompressed 24-bit 320x200 TGA with its rows top first.
run shot --keys 70000:S,70100:escape
check "screenshot run exits 0" '[ $rc -eq 0 ]'
check "image01.tga written" '[ -f "$work/shot/image01.tga" ]'
check "image01.tga header" '[ "$(head -c 18 "$work/shot/image01.tga" | od -An -tu1 -w18 | tr -s " ")" = " 0 0 2 0 0 0 0 0 0 0 0 0 64 1 200 0 24 32" ]'
check "image01.tga size" '[ "$(stat -c %s "$work/shot/image01.tga")" = $((18 + 320 * 200 * 3)) ]'

# 4b. An "S" that lands inside the lights part's wait: the loop's quit poll drains it, and the
#     next frame's screenshot poll still answers it. The time is half a frame after one of the
#     part's frame starts (frames every 33 ms from its first), so the key arrives mid-wait.
l_first=$(field full lights first_ms)
t_key=$((l_first + 33 * 300 + 16))
run waitshot --timeline timeline.json --keys "$t_key:S,$((t_key + 400)):escape"
check "a key inside the lights wait: exits 0" '[ $rc -eq 0 ]'
check "a key inside the lights wait: still the lights part" '[ "$(field waitshot lights last_ms)" -gt "$t_key" ]'
check "a key inside the lights wait writes image01.tga" '[ -f "$work/waitshot/image01.tga" ] && [ ! -f "$work/waitshot/image02.tga" ]'

# 5. A missing archive: the banner, then the message and status 1.
run missing --data "$work/none.dat"
check "missing archive exits 1" '[ $rc -eq 1 ] && grep -q "Couldn.t open data file" "$work/missing.out"'

# 6. The finale: every part in the driver's order, the tunnel ending on sync 60 within a frame
#    (50 ms) and the credits following with their whole state machine, the same number of frames
#    as when they run alone (their length does not hang on the music).
order="lights,waves,planet,animation_1,translucent,animation_2,mirror,scene,tunnel,credits,"
in_order() {  # the run's parts are the driver's, in its order
  local rest=$order part
  for part in $(parts "$1" | tr "," " "); do
    case "$rest" in *"$part,"*) rest=${rest#*"$part,"} ;; *) return 1 ;; esac
  done
}
check "all parts in the driver's order ($(parts full))" 'in_order full && [[ "$(parts full)" == *",tunnel,credits," ]]'
t_end=$(field full tunnel last_ms); t_flag=$(flag2_time full tunnel 60)
check "tunnel ends on sync 60 (last frame $t_end, flag $t_flag)" '[ -n "$t_flag" ] && [ $((t_flag - t_end)) -ge 0 ] && [ $((t_flag - t_end)) -le 50 ]'
check "tunnel at 20 frames a second" '[ $(( ($(field full tunnel last_ms) - $(field full tunnel first_ms)) / ($(field full tunnel frames) - 1) )) -eq 50 ]'
check "credits start after the tunnel" '[ "$(field full credits first_ms)" -gt "$t_end" ]'
check "credits see their own flags 61 and 62" '[ -n "$(flag2_time full credits 61)" ] && [ -n "$(flag2_time full credits 62)" ]'

# 7. --part NAME: start-up, then the sequence from that part, its music where the part begins in
#    the full run, on to the normal end. A part whose predecessor is in this build must reach its
#    first frame at the full run's module position. In the full run the part before notices its
#    last sync at its next frame, so the full run may be up to that frame, and so one row, later.
run credits --part credits --timeline timeline.json --keys 5000:frame,30000:frame,80000:frame,105000:frame,111000:frame
check "--part credits exits 0 with the ANSI text" '[ $rc -eq 0 ] && ends_with_ansi credits'
check "--part credits plays only the credits" '[ "$(parts credits)" = "credits," ]'
check "credits run their whole state machine ($(field full credits frames) frames; alone $(field credits credits frames))" \
  '[ "$(field full credits frames)" = "$(field credits credits frames)" ] && [ "$(field credits credits frames)" -ge 1805 ]'
declare -A before=([waves]=lights [planet]="" [translucent]=planet [mirror]=translucent [scene]=mirror [tunnel]=scene [credits]=tunnel)
for p in waves planet translucent mirror scene tunnel credits; do
  grep -q "\"part\":\"$p\"" "$work/full/timeline.json" || continue
  if [ -n "${before[$p]}" ] && ! grep -q "\"part\":\"${before[$p]}\"" "$work/full/timeline.json"; then
    echo "note: --part $p position not compared: no ${before[$p]} part in this build"
    continue
  fi
  run "start-$p" --part "$p" --timeline timeline.json --keys 6000:escape
  wo=$(field full "$p" order) wr=$(field full "$p" row) go=$(field "start-$p" "$p" order) gr=$(field "start-$p" "$p" row)
  check "--part $p starts at the full run's music position (full $wo:$wr, alone $go:$gr)" \
    '[ $rc -eq 0 ] && { [ "$wo" = "$go" ] && [ $((wr - gr)) -ge 0 ] && [ $((wr - gr)) -le 1 ] || [ "$wr:$wo" = "0:$((go + 1))" ]; }'
done
# The tunnel shows the same frames as in the full run, counted from its first frame.
offsets="25 1025 7025 13525"
run tunnel --part tunnel --timeline timeline.json --keys "$(for o in $offsets; do echo -n "$o:frame,"; done | sed 's/,$//')"
check "--part tunnel exits 0 and runs on into the credits" '[ $rc -eq 0 ] && [ "$(parts tunnel)" = "tunnel,credits," ]'
f1=$(field full tunnel first_ms) f2=$(field tunnel tunnel first_ms)
run full2 --keys "$(for o in $offsets; do echo -n "$((f1 + o)):frame,"; done)$((f1 + 14000)):escape"
for o in $offsets; do
  check "tunnel frame at +$o ms is the full run's" 'cmp -s "$work/tunnel/frame-$((f2 + o)).tga" "$work/full2/frame-$((f1 + o)).tga"'
done
(cd "$work" && sha256sum tunnel/frame-*.tga credits/frame-*.tga) >>"$work/frames.sha256"

# 8. Escape in the tunnel skips the rest; a capture of one part.
run tunnel-escape --part tunnel --timeline timeline.json --keys 3000:escape
check "escape in the tunnel exits 0 with the ANSI text" '[ $rc -eq 0 ] && ends_with_ansi tunnel-escape'
check "escape in the tunnel ends the show there" '[ "$(parts tunnel-escape)" = "tunnel," ] && [ "$(field tunnel-escape tunnel last_ms)" -le 3050 ]'
mkdir -p "$work/capture"
(cd "$work/capture" && PATH=/nonexistent "$bin" --seed 7 --data "$data" --part credits --capture out --size 320x240 \
  --fps 5 --keys 3000:escape >/dev/null 2>&1)
check "--part credits --capture writes frames and the music" '[ -f "$work/capture/out/frame000010.png" ] && [ -s "$work/capture/out/audio.wav" ]'

# --update stores the new hashes only when every other check of the run has passed: a run that
# went wrong must not become the reference.
if [ "$update" = "--update" ]; then
  if [ $fail -ne 0 ]; then
    echo "FAIL: a check failed; the stored hashes are left as they were"
  elif [ ! -s "$work/scene_frames.sha256" ]; then
    echo "FAIL: the 3D scene's frames were not taken; the stored hashes are left as they were"
    fail=1
  else
    cp "$work/frames.sha256" "$hashes"
    cp "$work/scene_frames.sha256" "$scene_hashes"
    echo "updated $hashes and $scene_hashes"
  fi
else
  check "frames match the stored hashes" 'diff "$hashes" "$work/frames.sha256"'
fi

exit $fail
