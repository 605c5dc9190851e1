#!/usr/bin/env bash
# Builds the four C/C++ libraries the show links (zlib, lzo2, libpng, libopenmpt) to WebAssembly
# from Debian's own source packages, into a cache outside the clone that the next run reuses:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/quillimar-web/libs-<versions>/{include,lib}
# Prints the prefix on standard output (progress goes to standard error). The key is the set of
# source versions and the emscripten version, so an upgrade of either builds afresh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/web/env.sh"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/quillimar-web
mkdir -p "$cache/apt/lists/partial" "$cache/apt/archives/partial"
# One run at a time per cache: a second build waits for the first and then reuses its result.
exec 9>"$cache/libs.lock"
flock 9

# A private apt configuration that knows the deb-src lines of the archive and suite the machine
# installs from, so nothing in /etc changes and no lock of the system's apt is needed.
src_list=$cache/apt/sources.list
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mirror=http://deb.debian.org/debian
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  m=$(grep -Eo 'https?://[^ ]*debian/?( |$)' "$f" | grep -v security | head -n1 | tr -d ' ' || true)
  [ -n "$m" ] && { mirror=${m%/}; break; }
done
echo "deb-src $mirror $suite main" > "$src_list"
apt_opts=(-o "Dir::Etc::SourceList=$src_list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache::Archives=$cache/apt/archives"
          -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
stamp=$cache/apt/updated
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +10080)" ]; then
  echo "web: reading the source index of $mirror $suite" >&2
  apt-get "${apt_opts[@]}" update -qq >&2
  touch "$stamp"
fi

srcver() { apt-cache "${apt_opts[@]}" showsrc "$1" | awk '/^Version:/ {print $2; exit}'; }
pkgs=(zlib lzo2 libpng1.6 libopenmpt)
key="em$(emcc --version | awk 'NR==1 {print $NF}' | tr -d '()')"
[ "$key" = "em" ] && key="em$(emcc -dumpversion)"
for p in "${pkgs[@]}"; do
  v=$(srcver "$p")
  [ -n "$v" ] || { echo "web: no source package $p in $mirror $suite" >&2; exit 1; }
  key="$key-$p-$v"
done
key=$(echo "$key" | tr ':~+' '___')
prefix=$cache/libs-$(echo "$key" | sha256sum | cut -c1-16)
if [ -f "$prefix/done" ]; then
  echo "$prefix"
  exit 0
fi

rm -rf "$prefix" "$prefix.work"
mkdir -p "$prefix.work" "$prefix/lib/pkgconfig" "$prefix/include"
echo "$key" > "$prefix/versions"
work=$prefix.work
jobs=$(nproc)
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$EM_SYSROOT/lib/pkgconfig

fetch() { # fetch PACKAGE: unpacks the source into $work/PACKAGE and prints that folder
  (cd "$work" && apt-get "${apt_opts[@]}" source --download-only -qq "$1" >&2)
  local dsc
  dsc=$(ls "$work"/"$1"_*.dsc | head -n1)
  (cd "$work" && dpkg-source -x --no-check "$dsc" "$1" >/dev/null)
  echo "$work/$1"
}

log=$work/build.log
step() { echo "web: building $1 (log: $log)" >&2; }
trap 'echo "web: the library build failed; the end of $log:" >&2; tail -n 30 "$log" >&2 || true' ERR

step zlib
d=$(fetch zlib)
(cd "$d" && emconfigure ./configure --static --prefix="$prefix" && emmake make -j"$jobs" libz.a \
  && emmake make install) >>"$log" 2>&1

step lzo2
d=$(fetch lzo2)
(cd "$d" && emconfigure ./configure --disable-shared --enable-static --prefix="$prefix" \
  && emmake make -j"$jobs" src/liblzo2.la \
  && emmake make install-libLTLIBRARIES install-pkgincludeHEADERS install-pkgconfigDATA) >>"$log" 2>&1

step libpng
d=$(fetch libpng1.6)
(mkdir -p "$d/em" && cd "$d/em" && emcmake cmake .. -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
  -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DCMAKE_FIND_ROOT_PATH="$prefix" \
  && emmake make -j"$jobs" && emmake make install) >>"$log" 2>&1

step libopenmpt
d=$(fetch libopenmpt)
# Loading a module throws and catches inside the library: without -fexceptions it aborts.
(cd "$d" && CFLAGS="-O2 -fexceptions" CXXFLAGS="-O2 -fexceptions" LDFLAGS="-fexceptions" \
  emconfigure ./configure --prefix="$prefix" --disable-shared --enable-static \
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc --without-zlib \
  --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-pulseaudio \
  --without-portaudio --without-portaudiocpp --without-sdl2 --without-sndfile --without-flac \
  && emmake make -j"$jobs" && emmake make install) >>"$log" 2>&1

rm -rf "$work"
touch "$prefix/done"
echo "$prefix"
