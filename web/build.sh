#!/usr/bin/env bash
# Builds the show for web browsers into build-web/site/ (index.html, the script, the
# WebAssembly, the data): web/build.sh [cmake options...]
#  1. installs what is missing from Debian (emscripten, dpkg-dev for the library sources);
#  2. builds zlib, lzo2, libpng and libopenmpt from Debian's sources with emcc, into a cache
#     outside the clone that later runs reuse (web/libs.sh);
#  3. takes the archive of the native build (build/quillimar20.dat), building it first with the
#     native mkdata when it is not there; QUILLIMAR_WEB_DATA=FILE takes that archive instead;
#  4. compiles and links the show with emcc in build-web/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/install-deps.sh" emscripten dpkg-dev python3 cmake pkg-config
. "$top/web/env.sh"

prefix=$("$top/web/libs.sh")

data=${QUILLIMAR_WEB_DATA:-}
if [ -z "$data" ]; then
  data=$top/build/quillimar20.dat
  if [ ! -f "$top/build/CMakeCache.txt" ]; then
    "$top/scripts/install-deps.sh"
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  echo "web: making the archive with the native mkdata"
  cmake --build "$top/build" --target quillimar_data -j "$(nproc)" >/dev/null
fi
[ -f "$data" ] || { echo "web: no archive at $data" >&2; exit 1; }

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$EM_SYSROOT/lib/pkgconfig
emcmake cmake -S "$top" -B "$top/build-web" -DCMAKE_BUILD_TYPE=Release \
  -DQUILLIMAR_WEB_PREFIX="$prefix" -DQUILLIMAR_PREBUILT_DATA="$data" "$@" >/dev/null
cmake --build "$top/build-web" --target quillimar -j "$(nproc)"
echo "web: site in $top/build-web/site"
