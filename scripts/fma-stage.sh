#!/usr/bin/env bash
# The same show on a CPU with fused multiply-add: a second build of the program and of the
# archive for x86-64-v3 (build-v3), which must write the release build's archive byte for byte,
# show its frames at all 120 moments of scripts/moments.sh and play the same sound, sample for
# sample (from the same run). Skipped, with one line, only on a CPU without the instructions of
# x86-64-v3.
#   scripts/fma-stage.sh   (after the release build in build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flags=$(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null || true)
missing=""
for f in avx avx2 bmi1 bmi2 f16c fma abm movbe xsave; do
  [[ " $flags " == *" $f "* ]] || missing="$missing $f"
done
if [ -n "$missing" ]; then
  echo "FMA stage skipped: this CPU lacks x86-64-v3 (no$missing)"
  exit 0
fi
cmake -S "$top" -B "$top/build-v3" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-march=x86-64-v3 \
  -DCMAKE_CXX_FLAGS=-march=x86-64-v3 -DQUILLIMAR_TESTS=OFF -DQUILLIMAR_BENCH=OFF >/dev/null
cmake --build "$top/build-v3" --target quillimar quillimar_data -j "$(nproc)" >/dev/null
cmp "$top/build/quillimar20.dat" "$top/build-v3/quillimar20.dat" ||
  { echo "FMA stage: the x86-64-v3 build's archive differs from the release build's"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/scripts/moments.sh" "$top/build/quillimar" "$top/build/quillimar20.dat" "$work/release"
"$top/scripts/moments.sh" "$top/build-v3/quillimar" "$top/build-v3/quillimar20.dat" "$work/v3"
"$top/scripts/moments.sh" --compare "$work/release" "$work/v3" | sed 's/^/FMA stage: /'
