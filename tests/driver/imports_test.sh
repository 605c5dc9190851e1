#!/usr/bin/env bash
# The program imports no trigonometric function from the C library: its own (platform/trig.h)
# give the same bits on every machine, and one call to the C library's would undo that.
#   imports_test.sh QUILLIMAR
set -u
bin=$1
imports=$(nm -D --undefined-only "$bin") || { echo "FAIL: nm cannot read $bin"; exit 1; }
# A list without the program's known imports means nm read something else: no proof either way.
echo "$imports" | grep -qw SDL_Init || { echo "FAIL: no SDL_Init among the imports of $bin"; exit 1; }
trig=$(echo "$imports" | awk '{ sub(/@.*/, "", $2); print $2 }' |
  grep -Ex '(sin|cos|tan|asin|acos|atan|atan2|sincos)[fl]?') && {
  echo "FAIL: $bin imports the C library's trigonometry:" $trig
  exit 1
}
echo "ok: no trigonometric imports among $(echo "$imports" | wc -l) symbols"
