#!/usr/bin/env bash
# The 3D scene part lights everything it shows: in its frames, taken every 0.5 s from one
# `--part scene` run, at most 1% of the pixels are exactly black. Only the first 0.5 s is left
# out: the part starts on the black of the fade before it, and its trail (each frame averaged
# with the one before) keeps the darkest pixels black for a few frames.
#   scene_light_test.sh QUILLIMAR ARCHIVE
set -u
bin=$(realpath "$1") data=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The part runs from about 0.5 s to 55.7 s of a `--part scene` run; the keys cover it and the
# timeline says which of them fell inside it. The escape ends the run in the tunnel after it.
keys=""
for ((t = 500; t <= 56000; t += 500)); do keys+="$t:frame,"; done
(cd "$work" && "$bin" --headless --virtual-time --part scene --data "$data" --timeline timeline.json \
  --keys "${keys}56500:escape" >run.out 2>run.err) || { echo "FAIL: the run ended with status $?"; cat "$work/run.err"; exit 1; }
field() { sed -n "s/.*\"part\":\"scene\".*\"$1\":\\([0-9]*\\).*/\\1/p" "$work/timeline.json"; }
first=$(field first_ms) last=$(field last_ms)
[ -n "$first" ] && [ -n "$last" ] || { echo "FAIL: no scene row in the timeline"; exit 1; }

fail=0 checked=0 worst=0 worst_at=
for ((t = 500; t <= 56000; t += 500)); do
  ((t >= first + 500 && t <= last)) || continue
  frame="$work/frame-$t.tga"
  [ -f "$frame" ] || { echo "FAIL: no frame at $t ms"; fail=1; continue; }
  # 64000 pixels of 3 bytes end the file; a pixel is black when all three are 0.
  black=$(tail -c 192000 "$frame" | od -An -v -tx1 -w3 | grep -c '^ 00 00 00$')
  ((black > worst)) && worst=$black worst_at=$t
  if ((black > 640)); then
    echo "FAIL: $black of 64000 pixels exactly black at $t ms (part from $first ms)"
    fail=1
  fi
  checked=$((checked + 1))
done
((checked >= 100)) || { echo "FAIL: only $checked frames inside the part"; fail=1; }
echo "scene frames checked: $checked; most black pixels: $worst of 64000${worst_at:+ at $worst_at ms}"
exit $fail
