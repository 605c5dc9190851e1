#!/usr/bin/env bash
# The settings dialog in a real X window: a private Xvfb server, the probe program showing the
# dialog, and xdotool clicking and typing into it. Skips (status 77) without Xvfb or xdotool.
set -u
probe=$1
. "$(dirname "$0")/../xvfb.sh"
# In the sanitizer build: Xlib's own leftovers at exit are not the probe's.
export LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

. "$(dirname "$0")/../check.sh"

# Pixel centres of the controls, from the template's dialog units.
declare -A at
while read -r id x y; do at[$id]="$x $y"; done < <("$probe" --layout)

# run NAME EXPECTED PRESETS -- ACTIONS...: starts the probe, waits for its window, performs the
# actions ("click ID" or "key NAME...") and compares the probe's output with EXPECTED.
run() {
  local name=$1 expected=$2; shift 2
  local presets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do presets+=("$1"); shift; done
  shift
  timeout 120 "$probe" "${presets[@]}" >"$work/out" 2>"$work/err" &
  local ppid=$!
  local wid
  wid=$(wait_window '^Quillimar 2\.0' 60)
  if [ -z "$wid" ]; then
    echo "FAIL: $name: no dialog window appeared"; cat "$work/err"; fail=1
    kill "$ppid" 2>/dev/null; wait "$ppid" 2>/dev/null
    return
  fi
  local geometry
  geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
  check "$name: the dialog's client area is 257x272 (was $geometry)" '[ "$geometry" = 257x272 ]'
  # Without a window manager the keyboard follows the pointer; put both on the dialog.
  xdotool mousemove --window "$wid" 5 5
  xdotool windowfocus "$wid" 2>/dev/null
  sleep 0.2
  while [ $# -gt 0 ]; do
    case $1 in
      click) xdotool mousemove --window "$wid" ${at[$2]} click 1; shift 2 ;;
      key) xdotool key --delay 50 "$2"; shift 2 ;;
      *) echo "bad action $1"; exit 1 ;;
    esac
    sleep 0.1
  done
  wait "$ppid"
  local rc=$?
  check "$name: the probe exits 0 (was $rc)" '[ $rc -eq 0 ]'
  local got
  got=$(tr '\n' '|' <"$work/out")
  check "$name: wanted '$expected', got '$got'" '[ "$got" = "$expected" ]'
}

run "clicks choose 640x480 in a window" "ok 640x480 window 32bpp|reopened 640x480|" \
  -- click 109 click 106 click 1
run "Cancel" "cancelled|" -- click 110 click 3
run "keyboard from presets" "ok 800x600 fullscreen 16bpp|reopened 800x600|" \
  --mode 640x480 --window -- key Down key Tab key space key Tab key space key Return
run "Escape" "cancelled|" -- key Escape

exit $fail
