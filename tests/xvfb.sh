# Sourced by the tests that need a real X server: starts a private Xvfb on a free display,
# exports DISPLAY, makes $work a scratch folder, and cleans both up at exit. Skips the test
# (status 77) when Xvfb or xdotool is missing or the server does not start.
# XVFB_SCREEN sets the screen (default 1024x768x24). CTest runs these tests one at a time
# (RESOURCE_LOCK xvfb), but the machine may be busy with anything else: every wait here is on
# an event or bounded generously, never a fixed short sleep.
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }

work=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the descriptor once it listens.
# -noreset: by default the server resets whenever its last client leaves, and refuses
# connections while it does; a client starting just then (the next window, or xdotool) could
# not connect, and SDL would quietly fall back to another video driver.
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "SKIP: Xvfb did not start"; cat "$work/xvfb.log"; exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"
unset SDL_AUDIODRIVER SDL_VIDEO_WINDOW_POS SDL_VIDEO_CENTERED
# Only X: a window that cannot reach the server is an error, not a picture on another driver.
export SDL_VIDEODRIVER=x11

# wait_window PATTERN [SECONDS]: prints the id of the first visible window whose name matches,
# waiting up to SECONDS (default 60) for it. Each try is a fresh search: xdotool ends at the
# first X error, which a window vanishing while the tree is walked raises (SDL replaces its
# windows while it sets a mode), so one long "search --sync" can give up early.
wait_window() {
  local pattern=$1 deadline=$((SECONDS + ${2:-60})) wid
  while :; do
    wid=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    if [ "$SECONDS" -ge "$deadline" ]; then
      # Say why, for the log: is the server there, and what does a search say?
      kill -0 "$xpid" 2>/dev/null || echo "wait_window: the X server has gone" >&2
      xdotool search --name "$pattern" >&2
      return 1
    fi
    sleep 0.2
  done
}
