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
field() { sed -n "s/.*\"part\":\"$2\".*\"$3\":\\([0-9]*\\).*/\\1/p" "$work/$1/timeline.json"; }

# 1. The first half plays through: lights, then waves, each ending on its last sync; frames
#    at chosen times match the stored hashes. They are screenshots taken through injected "s"
#    keys while the waves part fades its picture in and blends into the 3D view: there the key
#    poll that follows a frame's wait is the screenshot poll, so an injected key is not eaten by
#    a quit poll first.
shots="67300:s,67900:s,80000:s,82500:s,84000:s,88000:s,92000:s,96000:s"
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
(cd "$work/full" && sha256sum image*.tga) >"$work/frames.sha256"
if [ "$update" = "--update" ]; then
  cp "$work/frames.sha256" "$hashes"
  echo "updated $hashes"
else
  check "frames match the stored hashes" 'diff "$hashes" "$work/frames.sha256"'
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

# 6. The planet part, first of module 2: it follows the waves part, ends on sync 18 within a
#    frame, and frames of both phases (fading in over the film, the grey strobe, logos under the
#    motion blur, after the jump to the moon, an emblem, the last frame) match their stored
#    hashes (planet.sha256 beside the hash file). Escape in animation 1 ends the run.
phashes="$(dirname "$hashes")/planet.sha256"
run planet --timeline timeline.json --keys "183000:s,203500:s,212500:s,224000:s,226300:s,241000:s,277050:s,277300:escape"
check "planet run exits 0 (got $rc)" '[ $rc -eq 0 ]'
check "planet after waves" '[ "$(sed -n "s/.*\"part\":\"\([^\"]*\)\".*/\1/p" "$work/planet/timeline.json" | head -3 | tr "\n" " ")" = "lights waves planet " ]'
p_end=$(field planet planet last_ms)
p_flag=$(sed -n 's/.*"part":"planet".*"m2\.18":\([0-9]*\).*/\1/p' "$work/planet/timeline.json")
check "planet ends on sync 18 (last frame $p_end, flag $p_flag)" '[ -n "$p_flag" ] && [ $((p_flag - p_end)) -ge 0 ] && [ $((p_flag - p_end)) -le 35 ]'
(cd "$work/planet" && sha256sum image*.tga) >"$work/planet.sha256"
if [ "$update" = "--update" ]; then
  cp "$work/planet.sha256" "$phashes"
  echo "updated $phashes"
else
  check "planet frames match the stored hashes" 'diff "$phashes" "$work/planet.sha256"'
fi

exit $fail
