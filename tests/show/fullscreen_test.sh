#!/usr/bin/env bash
# Full screen on a 1920x1080 desktop without --mode: the show opens at the desktop's size and
# its 320x200 frames fill the centred 4:3 area, 1440x1080 from x = 240, black on both sides.
# Skips (status 77) without Xvfb or xdotool.
#   fullscreen_test.sh QUILLIMAR ARCHIVE XGRAB
set -u
bin=$1 data=$2 grab=$3
XVFB_SCREEN=1920x1080x24
. "$(dirname "$0")/../xvfb.sh"
export SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../dialog/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

. "$(dirname "$0")/../check.sh"

(cd "$work" && timeout 150 "$bin" --no-dialog --fullscreen --data "$data" --seed 3 >"$work/show.out" 2>"$work/show.err") &
pid=$!
# The show opens on black and waits about 6.6 s before the first part; grab until the picture
# reaches both sides of its area (a frame can be dark at an edge for a moment), or give up.
want="1920 1080 240 0 1679 1079"
box=
deadline=$((SECONDS + 90))
while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2>/dev/null; do
  box=$("$grab" "$work/screen.png" 2>/dev/null)
  [ "$box" = "$want" ] && break
  sleep 0.5
done
check "the picture fills 240,0 to 1679,1079 of the screen (last grab: $box)" '[ "$box" = "$want" ]'
[ -n "${QUILLIMAR_KEEP_GRAB:-}" ] && cp "$work/screen.png" "$QUILLIMAR_KEEP_GRAB"
xdotool key Escape
wait "$pid"
rc=$?
check "Escape ends the show with status 0 (was $rc)" '[ $rc -eq 0 ]'
check "the show went through its start-up" 'grep -q "setting up video...ok!" "$work/show.out"'
exit $fail
