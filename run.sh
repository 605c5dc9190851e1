#!/usr/bin/env bash
# Installs what is missing, builds everything and plays the show. Extra arguments go to the show.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
cd "$top/build"
exec ./quillimar "$@"
