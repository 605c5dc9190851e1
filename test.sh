#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: once in the
# release build, then the show's frames from an x86-64-v3 build against it, then the browser
# build's tests in headless Chromium against that release build (web/test.sh), then once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, and beside that the arm64 cross build's
# frames under qemu against the release build's (scripts/arm64-stage.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
# The arm64 stage's tools and libraries before any build: apt keeps an arm64 library at the
# version of its amd64 twin, so installing one may update the amd64 library every build uses.
"$top/scripts/install-cross.sh"

"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
(cd "$top/build" && ctest --output-on-failure -j "$(nproc)")
# The same frames from a build for a CPU with fused multiply-add (build-v3).
"$top/scripts/fma-stage.sh"

web_start=$SECONDS
"$top/web/test.sh"
echo "browser stage: $((SECONDS - web_start)) s"

# The arm64 stage spends about two minutes on one core playing the show under qemu, so it runs
# beside the sanitizer stage, in a process group of its own that ends with this script; its
# output is shown when it is done.
mkdir -p "$top/build-arm64"
arm64_log=$top/build-arm64/stage.log
setsid "$top/scripts/arm64-stage.sh" >"$arm64_log" 2>&1 &
arm64_stage=$!
trap 'kill -- -$arm64_stage 2>/dev/null' EXIT

"$top/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLIMAR_SANITIZE=ON -DQUILLIMAR_BENCH=OFF \
  -DQUILLIMAR_PREBUILT_DATA="$top/build/quillimar20.dat"
(cd "$top/build-asan" && ASAN_OPTIONS=allocator_may_return_null=1 ctest --output-on-failure -j "$(nproc)")
arm64_status=0
wait $arm64_stage || arm64_status=$?
trap - EXIT
cat "$arm64_log"
[ $arm64_status -eq 0 ] || exit 1
echo "all tests passed"
