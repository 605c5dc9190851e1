#!/usr/bin/env bash
# The show end to end, headless in virtual time: the sequence and its timing, the quit and
# screenshot keys, and frames at chosen times against stored hashes.
#   show_test.sh QUILLIMAR ARCHIVE CFL HASHFILE [--update]
set -u
bin=$1 data=$2 cfl=$3 hashes=$4 update=${5:-}
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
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
#    keys while the waves part fades its picture in and blends into the 3D view: there the key
#    poll that follows a frame's wait is the screenshot poll, so an injected key is not eaten by
#    a quit poll first.
#    Frames of module 2's parts are written by "frame" keys (frame-T.tga): their loops poll for
#    quitting right after each wait, which would eat an injected "s".
shots="67300:s,67900:s,80000:s,82500:s,84000:s,88000:s,92000:s,96000:s"
# The planet fading in over the film, under the grey strobe, with logos in the motion blur,
# after the jump to the moon, with an emblem, and its last frame.
shots="$shots,183000:frame,203500:frame,212500:frame,224000:frame,226300:frame,241000:frame,277050:frame"
# The translucent knot fading in, turning, environment mapped; the mirror part's logos, the
# knot flying in, orbiting, and the fade after it has flown out.
shots="$shots,280000:frame,290000:frame,310000:frame,322000:frame,342000:frame,356000:frame,372000:frame,382000:frame"
run full --timeline timeline.json --keys "$shots"
check "full run exits 0 (got $rc)" '[ $rc -eq 0 ]'
check "banner first" 'head -c 80 "$work/full.out" | grep -q "\"Quillimar\" (project codename \"Mirelle\") version release 2.0"'
check "ANSI text last" 'ends_with_ansi full'
check "parts in order" '[ "$(sed -n "s/.*\"part\":\"\([^\"]*\)\".*/\1/p" "$work/full/timeline.json" | head -2 | tr "\n" " ")" = "lights waves " ]'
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
if [ "$update" = "--update" ]; then
  cp "$work/frames.sha256" "$hashes"
  echo "updated $hashes"
else
  check "frames match the stored hashes" 'diff "$hashes" "$work/frames.sha256"'
fi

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
  scene_hashes="$(dirname "$hashes")/scene_frames.sha256"
  (cd "$work/scene" && sha256sum image*.tga) >"$work/scene_frames.sha256"
  if [ "$update" = "--update" ]; then
    cp "$work/scene_frames.sha256" "$scene_hashes"
    echo "updated $scene_hashes"
  else
    check "scene frames match the stored hashes" 'diff "$scene_hashes" "$work/scene_frames.sha256"'
  fi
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

# 5. A missing archive: the banner, then the message and status 1.
run missing --data "$work/none.dat"
check "missing archive exits 1" '[ $rc -eq 1 ] && grep -q "Couldn.t open data file" "$work/missing.out"'

exit $fail
