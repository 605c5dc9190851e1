#!/usr/bin/env bash
# Installs what is missing, builds everything and plays the show. Extra arguments go to the show.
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
"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
cd "$top/build"
exec ./quillimar "$@"
