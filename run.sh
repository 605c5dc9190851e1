#!/usr/bin/env bash
# Installs what is missing, builds the show and plays it. Extra arguments go to the show.
# ./run.sh --web builds the browser build instead and serves it on 127.0.0.1.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--web" ]; then
  # The browser build: builds the site and serves it on this machine only.
  "$top/web/build.sh"
  port=${QUILLIMAR_WEB_PORT:-8320}
  echo "quillimar: open http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$top/build-web/site"
fi
"$top/scripts/install-deps.sh"
# Only what the show needs (the program and its archive), quietly: the compiler's output goes to
# build/build.log, and the terminal gets one line, or the log's last lines when the build fails.
mkdir -p "$top/build"
log="$top/build/build.log"
start=$SECONDS
if ! { cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$top/build" -j "$(nproc)" --target quillimar quillimar_data; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "quillimar: the build failed; the whole log is in $log" >&2
  exit 1
fi
echo "quillimar: built in $((SECONDS - start)) s (log: build/build.log)"
cd "$top/build"
exec ./quillimar "$@"
