#!/usr/bin/env bash
# The start-up steps' refusals of a bad archive: each ends the run with its fixed line and
# status 1, after the steps before it, never a crash or a hang.
#   startup_test.sh QUILLIMAR CFL
set -u
bin=$1 cfl=$2
. "$(dirname "$0")/../check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# archive NAME MEMBER BYTES: an archive holding one member of BYTES bytes of text.
archive() {
  mkdir -p "$work/$1/dat"
  yes quillimar | head -c "$3" >"$work/$1/dat/$2"
  (cd "$work/$1" && "$cfl" create "../$1.dat" --compress none dat >/dev/null)
}
run() {  # run ARCHIVE: stdout to $out, status to $rc
  out=$(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "$bin" --headless --seed 1 --data "$1" 2>&1)
  rc=$?
}

# Module 1 is the first member the show reads (steps 13 and 14), after audio is set up.
archive nomodule other.bin 16
run nomodule.dat
check "a missing module ends with status 1 (got $rc)" '[ $rc -eq 1 ]'
want=$'setting up audio...ok!\n could not open module file: \'dat\\part1.pak\'!\n the archive has no member of that name'
check "after audio, with the missing member's name and why" '[[ "$out" == *"$want" ]]'

# A module that cannot unpack is damaged data, refused when the archive is checked at start,
# before audio is set up.
archive badmodule part1.pak 5000
run badmodule.dat
check "a module that does not unpack ends with status 1 (got $rc)" '[ $rc -eq 1 ]'
want="Damaged data file 'badmodule.dat': member 'dat\\part1.pak': is 5000 bytes, the show reads exactly 295937!"
check "with the member and the fault" '[[ "$out" == *"$want"* && "$out" != *"setting up audio"* ]]'

exit $fail
