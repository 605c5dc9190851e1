#!/usr/bin/env bash
# scripts/moments.sh: one whole show gives a digest and a part for each of the 120 moments, a
# list compared with itself differs nowhere, one changed or missing moment is named with its
# part, and a run that fails says so in one line.
#   moments_test.sh QUILLIMAR ARCHIVE
set -u
bin=$1 data=$2
script="$(dirname "$0")/../../scripts/moments.sh"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$script" "$bin" "$data" "$work/a"
check "the show's list is written" '[ $? -eq 0 ] && [ -f "$work/a" ]'
check "120 moments, 4.7 s apart" '[ "$(cut -d" " -f1 "$work/a" | tr "\n" " ")" = "$(seq 4700 4700 564000 | tr "\n" " ")" ]'
check "a digest for each" '[ "$(awk "length(\$2) == 64" "$work/a" | wc -l)" = 120 ]'
check "the moment at 9.4 s is in the lights, the last in the credits" \
  '[ "$(awk "\$1 == 9400 { print \$3 }" "$work/a")" = lights ] && [ "$(tail -n 1 "$work/a" | cut -d" " -f3)" = credits ]'
# The planet's frames are far apart: no two moments show the same one.
check "the moments of a part are different frames" \
  '[ "$(awk "\$3 == \"planet\" { print \$2 }" "$work/a" | sort -u | wc -l)" = "$(grep -c " planet$" "$work/a")" ]'
out=$("$script" --compare "$work/a" "$work/a"); rc=$?
check "a list against itself: 120 identical, status 0 ($out)" '[ $rc -eq 0 ] && [ "$out" = "120 of 120 moments identical" ]'
# One frame changed in the planet and one moment missing: both named, in time order.
awk '$1 == 216200 { $2 = "0" } $1 != 14100 { print }' "$work/a" >"$work/b"
out=$("$script" --compare "$work/a" "$work/b"); rc=$?
check "a changed and a missing moment are named ($out)" \
  '[ $rc -eq 1 ] && [ "$out" = "$(printf "differs at 14100 ms (lights)\ndiffers at 216200 ms (planet)\n118 of 120 moments identical")" ]'
out=$("$script" "$bin" "$work/none.dat" "$work/c" 2>&1); rc=$?
check "a run that fails: status 1, one line with the program's reason ($out)" \
  '[ $rc -eq 1 ] && [ "$(echo "$out" | wc -l)" = 1 ] && [[ "$out" == *"none.dat"* ]] && [ ! -e "$work/c" ]'
out=$("$script" "$bin" "$data" "$work/d" timeout 0.1 2>&1); rc=$?
check "a run under a runner that stops it: status 1 ($out)" '[ $rc -eq 1 ] && [ ! -e "$work/d" ]'
exit $fail
