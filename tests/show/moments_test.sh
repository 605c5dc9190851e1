#!/usr/bin/env bash
# scripts/moments.sh: one whole show gives a digest and a part for each of the 120 moments and
# the show's whole sound, a run compared with itself differs nowhere, one changed or missing
# moment is named with its part, a changed, cut or missing sound is named with the time of its
# first differing sample (on small recordings made here), and a run that fails says so in one
# line.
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
# The sound: a WAV of 44100 Hz 16-bit stereo as long as the show and its fade (9:29.8), not silent.
check "the show's sound beside the list" '[ -f "$work/a.wav" ] &&
  [ "$(od -A n -t u4 -j 24 -N 4 "$work/a.wav" | tr -d " ")" = 44100 ] &&
  [ "$(od -A n -t u2 -j 22 -N 2 "$work/a.wav" | tr -d " ")" = 2 ] &&
  [ "$(od -A n -t u2 -j 34 -N 2 "$work/a.wav" | tr -d " ")" = 16 ] &&
  [ $(( ($(wc -c <"$work/a.wav") - 44) / 4 / 441 )) -ge 56970 ] && [ $(( ($(wc -c <"$work/a.wav") - 44) / 4 / 441 )) -le 56990 ] &&
  [ -n "$(head -c 20000000 "$work/a.wav" | tail -c 1000000 | tr -d "\0")" ]'
out=$("$script" --compare "$work/a" "$work/a"); rc=$?
check "a run against itself: 120 identical, the same sound, status 0 ($out)" '[ $rc -eq 0 ] &&
  [ "$(sed -n 1p <<<"$out")" = "120 of 120 moments identical" ] &&
  [[ "$(sed -n 2p <<<"$out")" == "the sound is identical: $(( ($(wc -c <"$work/a.wav") - 44) / 4 )) samples, SHA-256 $(sha256sum "$work/a.wav" | cut -d" " -f1)" ]]'
# Small recordings of their own for the sound (the frame list copied): 2 s of a ramp.
wav() {  # wav FILE FRAMES: a 44100 Hz 16-bit stereo WAV whose samples count up from 0
  LC_ALL=C awk -v n="$2" 'function le(v, k) { for (k = 0; k < 4; k++) { printf "%c", v % 256; v = int(v / 256) } }
    BEGIN { printf "RIFF"; le(36 + 4 * n); printf "WAVEfmt "; le(16); printf "%c%c%c%c", 1, 0, 2, 0
            le(44100); le(176400); printf "%c%c%c%c", 4, 0, 16, 0; printf "data"; le(4 * n)
            for (i = 0; i < 2 * n; i++) printf "%c%c", i % 256, int(i / 256) % 256 }' >"$1"
}
for x in r same changed cut; do cp "$work/a" "$work/$x"; done
wav "$work/r.wav" 88200
cp "$work/r.wav" "$work/same.wav"
cp "$work/r.wav" "$work/changed.wav"
# Sample 66150 (1.5 s), right channel: the ramp's value there is 2 * 66150 + 1 = 132301, 0x204cd
# in 16 bits 0x04cd = 1229; its low byte 0xcd becomes 0xce.
printf '\xce' | dd of="$work/changed.wav" bs=1 seek=$((44 + 66150 * 4 + 2)) conv=notrunc status=none
head -c $((44 + 44100 * 4 + 1)) "$work/r.wav" >"$work/cut.wav"
sound() { "$script" --compare "$work/r" "$work/$1" | sed -n 2p; }
check "a recording against its copy: identical ($(sound same))" '[[ "$(sound same)" == "the sound is identical: 88200 samples, SHA-256 "* ]]'
out=$("$script" --compare "$work/r" "$work/changed"); rc=$?
check "one changed byte: status 1, its sample's time, channel and values ($out)" \
  '[ $rc -eq 1 ] && [ "$(sound changed)" = "the sound differs from 0:01.500 of the show on (sample 66150, right channel: 1229 against 1230)" ]'
out=$("$script" --compare "$work/r" "$work/cut"); rc=$?
check "a recording cut short: status 1, where it ends ($out)" \
  '[ $rc -eq 1 ] && [ "$(sound cut)" = "the sound differs: $work/cut.wav ends at 0:01.000 of the show (sample 44100), the other goes on" ]'
rm "$work/same.wav"
out=$("$script" --compare "$work/r" "$work/same"); rc=$?
check "no recording: status 1, said so ($out)" '[ $rc -eq 1 ] && [ "$(sound same)" = "the sound: $work/same.wav: none recorded" ]'
# One frame changed in the planet and one moment missing: both named, in time order.
awk '$1 == 216200 { $2 = "0" } $1 != 14100 { print }' "$work/a" >"$work/b"
ln -s "$work/a.wav" "$work/b.wav"
out=$("$script" --compare "$work/a" "$work/b"); rc=$?
check "a changed and a missing moment are named ($out)" \
  '[ $rc -eq 1 ] && [ "$(sed -n 1,3p <<<"$out")" = "$(printf "differs at 14100 ms (lights)\ndiffers at 216200 ms (planet)\n118 of 120 moments identical")" ]'
out=$("$script" "$bin" "$work/none.dat" "$work/c" 2>&1); rc=$?
check "a run that fails: status 1, one line with the program's reason ($out)" \
  '[ $rc -eq 1 ] && [ "$(echo "$out" | wc -l)" = 1 ] && [[ "$out" == *"none.dat"* ]] && [ ! -e "$work/c" ] && [ ! -e "$work/c.wav" ]'
out=$("$script" "$bin" "$data" "$work/d" timeout 0.1 2>&1); rc=$?
check "a run under a runner that stops it: status 1 ($out)" '[ $rc -eq 1 ] && [ ! -e "$work/d" ]'
exit $fail
