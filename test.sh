#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: once in the
# release build, then the browser build's tests in headless Chromium against it (web/test.sh),
# then once more under AddressSanitizer and UndefinedBehaviorSanitizer. Beside these, the show's
# frames from an x86-64-v3 build against the release build's (scripts/fma-stage.sh) and the arm64
# cross build's frames under qemu against them too (scripts/arm64-stage.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
# The arm64 stage's tools and libraries before any build: apt keeps an arm64 library at the
# version of its amd64 twin, so installing one may update the amd64 library every build uses.
"$top/scripts/install-cross.sh"

"$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release

# The sanitizer build, the FMA stage and the arm64 stage need nothing from the release tests or
# the browser stage, which leave cores idle (tests waiting out a timeout, the browser's windows
# played in real time). They go on beside them at the scheduler's idle priority (SCHED_IDLE), so
# they take a core only when nothing else wants it and the real-time checks keep theirs; once
# the browser stage is over they run at the normal priority. Each runs in a process group of its
# own that ends with this script; its output is shown when it is done, with its time.
logs=$top/build/stages
mkdir -p "$logs"
declare -A stage_pid
beside() {  # beside NAME COMMAND...: runs COMMAND at idle priority, its output in $logs/NAME.log
  local name=$1; shift
  setsid chrt --idle 0 bash -c 'start=$SECONDS; "$@"; status=$?
    echo "$0: $((SECONDS - start)) s"; exit $status' "$name" "$@" >"$logs/$name.log" 2>&1 &
  stage_pid[$name]=$!
}
cleanup() { for pid in "${stage_pid[@]}"; do kill -- -"$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
finish() {  # finish NAME: waits for the stage, shows its output; fails the suite if it failed
  local status=0
  wait "${stage_pid[$1]}" || status=$?
  cat "$logs/$1.log"
  unset "stage_pid[$1]"
  [ $status -eq 0 ] || { echo "$1 failed"; exit 1; }
}
beside "sanitizer build" "$top/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLIMAR_SANITIZE=ON -DQUILLIMAR_BENCH=OFF -DQUILLIMAR_PREBUILT_DATA="$top/build/quillimar20.dat"
# The same frames from a build for a CPU with fused multiply-add (build-v3).
beside "FMA stage" "$top/scripts/fma-stage.sh"
beside "arm64 stage" "$top/scripts/arm64-stage.sh"

(cd "$top/build" && ctest --output-on-failure -j "$(nproc)")

web_start=$SECONDS
"$top/web/test.sh"
echo "browser stage: $((SECONDS - web_start)) s"

# Without a real-time check left, the stages beside go on at the normal priority (a user without
# the right to raise a priority leaves them where they are).
for pid in "${stage_pid[@]}"; do
  for p in $(pgrep -g "$pid" || true); do chrt --other -p 0 "$p" 2>/dev/null || true; done
done

finish "sanitizer build"
(cd "$top/build-asan" && ASAN_OPTIONS=allocator_may_return_null=1 ctest --output-on-failure -j "$(nproc)")
finish "FMA stage"
finish "arm64 stage"
trap - EXIT
echo "all tests passed"
