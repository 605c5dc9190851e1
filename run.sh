#!/usr/bin/env bash
# Installs what is missing, builds the show and plays it. Extra arguments go to the show.
# ./run.sh --web builds the browser build instead and serves it on 127.0.0.1.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--web" ]; then
  # The browser build: builds the site and serves it on this machine only.
  port=${QUILLIMAR_WEB_PORT:-8320}
  # The port is tried first (a bind, released at once), so a port that another server holds is
  # one clear line before the build, not that server's address and a traceback after it.
  if ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "quillimar: QUILLIMAR_WEB_PORT '$port' is not a port number (1..65535)" >&2
    exit 2
  fi
  if ! why=$(python3 -c 'import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError as e:
    print(e.strerror or e); sys.exit(1)' "$port"); then
    echo "quillimar: cannot serve on 127.0.0.1:$port: $why (set QUILLIMAR_WEB_PORT to another port)" >&2
    exit 1
  fi
  "$top/web/build.sh"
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
