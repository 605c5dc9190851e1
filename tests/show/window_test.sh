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

# The viewer's keys in the window, in the lights part (9 s in: past the 6.6 s black opening,
# which real time passes however loaded the machine is): "p" pauses, so two screenshots a second
# apart are the same frame, saved at once and named; after "p" again the show moves on. (A
# --start here would race the unseen run to its time on a slow machine; show_seek tests it.)
mkdir -p "$work/pause"
(cd "$work/pause" && timeout 150 "$bin" --data "$data" --seed 3 --no-dialog --window --mode 640x480 \
  >"$work/pause.out" 2>"$work/pause.err") &
pid=$!
show=$(find_window '^Quillimar 2\.0 by Vantor$')
check "the show's window appears" '[ -n "$show" ]'
if [ -n "$show" ]; then
  sleep 9
  show=$(find_window '^Quillimar 2\.0 by Vantor$')
  for k in p s; do xdotool key --window "$show" "$k"; sleep 0.5; done
  sleep 1
  xdotool key --window "$show" s; sleep 0.5
  xdotool key --window "$show" p; sleep 1
  xdotool key --window "$show" s; sleep 0.5
  xdotool key --window "$show" Escape
fi
wait "$pid"
rc=$?
check "the paused show ends with status 0 (was $rc)" '[ $rc -eq 0 ]'
check "paused, two screenshots a second apart are one frame" 'cmp -s "$work/pause/image01.tga" "$work/pause/image02.tga"'
check "resumed, the show moves on" '[ -f "$work/pause/image03.tga" ] && ! cmp -s "$work/pause/image02.tga" "$work/pause/image03.tga"'
check "each screenshot is named" '[ "$(grep -c "^saved image0[123].tga" "$work/pause.out")" = 3 ]'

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

# Without a sound device, started as from the desktop (no terminal): after the dialog the reason
# is shown in a window until a key dismisses it, then the program ends with status 1.
(cd "$work" && SDL_AUDIODRIVER=nosuchdriver timeout 150 "$bin" --data "$data" </dev/null \
   >"$work/nosound.out" 2>"$work/nosound.err") &
pid=$!
dlg=$(find_window '^Quillimar 2\.0 -')
check "the dialog appears once more" '[ -n "$dlg" ]'
if [ -n "$dlg" ]; then
  xdotool mousemove --window "$dlg" 5 5
  click "$dlg" 1
  box=$(find_window '^Quillimar 2\.0 by Vantor$')
  check "the reason is shown in a window" '[ -n "$box" ]'
  if [ -n "$box" ]; then
    sleep 1
    check "the window waits to be dismissed" 'kill -0 $pid 2>/dev/null'
    xdotool windowfocus "$box" 2>/dev/null
    xdotool key --window "$box" Return
  fi
fi
wait "$pid"
rc=$?
check "no sound device: status 1 (was $rc)" '[ $rc -eq 1 ]'
check "no sound device: the hint on standard output too" 'grep -q -- "--no-sound plays the show without sound" "$work/nosound.out"'

exit $fail
