#!/usr/bin/env bash
# The program in a real X window: a private Xvfb server, xdotool on the settings dialog, then
# the show's own window. Skips (status 77) without Xvfb or xdotool.
#   window_test.sh QUILLIMAR ARCHIVE DIALOG_PROBE
set -u
bin=$1 data=$2 probe=$3
. "$(dirname "$0")/../xvfb.sh"
export SDL_AUDIODRIVER=dummy  # a real window, but no sound card is needed
export LSAN_OPTIONS="suppressions=$(dirname "$0")/../dialog/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

. "$(dirname "$0")/../check.sh"
declare -A at
while read -r id x y; do at[$id]="$x $y"; done < <("$probe" --layout)

find_window() { wait_window "$1" 60; }
click() { xdotool mousemove --window "$1" ${at[$2]} click 1; sleep 0.1; }

# OK with 640x480 in a window: the show opens a 640x480 window; Escape ends it with status 0.
(cd "$work" && timeout 150 "$bin" --data "$data" --seed 3 >"$work/ok.out" 2>"$work/ok.err") &
pid=$!
dlg=$(find_window '^Quillimar 2\.0 -')
check "the dialog appears" '[ -n "$dlg" ]'
if [ -n "$dlg" ]; then
  xdotool mousemove --window "$dlg" 5 5
  click "$dlg" 109
  click "$dlg" 106
  click "$dlg" 1
  show=$(find_window '^Quillimar 2\.0 by Vantor$')
  check "the show's window appears" '[ -n "$show" ]'
  if [ -n "$show" ]; then
    geometry=$(xdotool getwindowgeometry "$show" | sed -n 's/.*Geometry: //p')
    check "the show's window is 640x480 (was $geometry)" '[ "$geometry" = 640x480 ]'
    sleep 1
    xdotool mousemove --window "$show" 10 10
    xdotool windowfocus "$show" 2>/dev/null
    xdotool key --window "$show" Escape
  fi
fi
wait "$pid"
rc=$?
check "Escape ends the show with status 0 (was $rc)" '[ $rc -eq 0 ]'
check "the show went through its start-up" 'grep -q "setting up video...ok!" "$work/ok.out"'

# Cancel ends the program before the archive is opened (a missing archive is never noticed).
(cd "$work" && timeout 150 "$bin" --data "$work/missing.dat" >"$work/cancel.out" 2>"$work/cancel.err") &
pid=$!
dlg=$(find_window '^Quillimar 2\.0 -')
check "the dialog appears again" '[ -n "$dlg" ]'
[ -n "$dlg" ] && { xdotool mousemove --window "$dlg" 5 5; click "$dlg" 3; }
wait "$pid"
rc=$?
check "Cancel exits 0 (was $rc)" '[ $rc -eq 0 ]'
check "Cancel opens nothing" '! grep -q "data file\|setting up" "$work/cancel.out"'

exit $fail
