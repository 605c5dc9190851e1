#!/usr/bin/env bash
# The arm64 stage of the suite: the show cross-built for 64-bit ARM (build-arm64/, with
# cmake/aarch64-linux-gnu.cmake) plays the whole show under qemu's user-mode emulator, and its
# frames at 120 moments and its whole sound, from that one run, must be identical to the amd64
# release build's in build/ (scripts/moments.sh); its Debian
# package is then checked as the amd64 one is (tests/install/install_test.sh: lintian,
# AppStream, desktop entry, the installed program run under qemu).
#   scripts/arm64-stage.sh        (needs the release build in build/)
# Installs the cross compilers, qemu and the arm64 libraries when missing
# (scripts/install-cross.sh); a stage that cannot install them fails with that one line. Builds
# with CMAKE_BUILD_PARALLEL_LEVEL jobs, or one per core.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
fail() { echo "arm64 stage: $*" >&2; exit 1; }

native=$top/build/quillimar
data=$top/build/quillimar20.dat
[ -x "$native" ] && [ -s "$data" ] ||
  fail "needs the release build in build/ (scripts/build.sh build -DCMAKE_BUILD_TYPE=Release)"

"$top/scripts/install-cross.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Only what the stage runs and packages: the program, and the icon's converter (under qemu). The
# archive is the native build's, and installing does not first build everything else.
build=$top/build-arm64
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake -S "$top" -B "$build" --toolchain "$top/cmake/aarch64-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DQUILLIMAR_TESTS=OFF -DQUILLIMAR_BENCH=OFF -DQUILLIMAR_PREBUILT_DATA="$data" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configuring build-arm64 failed"; }
cmake --build "$build" --parallel "$jobs" --target quillimar quillimar_install_files ||
  fail "building build-arm64 failed"
echo "arm64 stage: built in $((SECONDS - start)) s"

# The show under qemu takes minutes; the native run and the package's checks go beside it.
"$top/scripts/moments.sh" "$build/quillimar" "$data" "$work/arm64.txt" qemu-aarch64 &
arm64_run=$!
(cd "$build" && QUILLIMAR_DEB_ARCH=arm64 QUILLIMAR_RUNNER=qemu-aarch64 \
  "$top/tests/install/install_test.sh" cpack "$build" --deb hardened >"$work/deb.log" 2>&1) &
deb_check=$!
"$top/scripts/moments.sh" "$native" "$data" "$work/amd64.txt" || native_status=$?
wait $arm64_run || arm64_status=$?
wait $deb_check || deb_status=$?
[ -z "${native_status:-}" ] || fail "the amd64 show run failed"
[ -z "${arm64_status:-}" ] || fail "the arm64 show run under qemu failed"
[ -z "${deb_status:-}" ] || { cat "$work/deb.log"; fail "the arm64 package fails its checks"; }
echo "arm64 stage: the arm64 package is lintian clean and plays under qemu"
"$top/scripts/moments.sh" --compare "$work/amd64.txt" "$work/arm64.txt" ||
  fail "the arm64 frames or sound differ from the amd64 release build's"
