#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: once in the
# release build, then the show's frames from an x86-64-v3 build against it, then the browser
# build's tests in headless Chromium against that release build (web/test.sh), then once more
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"

"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release
(cd "$top/build" && ctest --output-on-failure -j "$(nproc)")
# The same frames from a build for a CPU with fused multiply-add (build-v3).
"$top/scripts/fma-stage.sh"

web_start=$SECONDS
"$top/web/test.sh"
echo "browser stage: $((SECONDS - web_start)) s"

"$top/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLIMAR_SANITIZE=ON -DQUILLIMAR_BENCH=OFF \
  -DQUILLIMAR_PREBUILT_DATA="$top/build/quillimar20.dat"
(cd "$top/build-asan" && ASAN_OPTIONS=allocator_may_return_null=1 ctest --output-on-failure -j "$(nproc)")
echo "all tests passed"
