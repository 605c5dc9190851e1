#!/usr/bin/env bash
# The frames of one whole show at 120 moments and its sound, and a comparison of two such runs.
#   scripts/moments.sh PROGRAM ARCHIVE OUTFILE [RUNNER...]
#     plays the show once, headless in virtual time with seed 1, under RUNNER (e.g. qemu-aarch64)
#     when given, and writes OUTFILE: one line per moment, "T SHA256 PART" (virtual ms, the
#     digest of the frame file, the part on screen or "-" between parts), and beside it
#     OUTFILE.wav, the show's whole sound from the same run (--wav). Exits 1 with one line when
#     the run fails or a frame is missing.
#   scripts/moments.sh --compare A B
#     prints each moment whose frame differs, with its part, then whether A.wav and B.wav hold
#     the same sound (its SHA-256 when they do; else the first sample that differs, with its time
#     in the show and both values, or where the shorter one ends), and exits 1 if anything
#     differs or a sound is missing.
#   scripts/moments.sh --times
#     prints the 120 moments, one a line (for a caller that makes its own run of them).
set -u
# One moment every 4.7 s from 4.7 s on: the last, 564 s, falls in the credits, the show's end.
moments() { local i; for i in $(seq 1 120); do echo $((i * 4700)); done; }

if [ "${1:-}" = --times ]; then moments; exit 0; fi

# The sound of two runs: the same format, then the data bytes from the first on. A whole run's
# recording starts at show time 0, so a sample's place in the file is its time in the show.
compare_sound() {
  local a=$1 b=$2 f at
  for f in "$a" "$b"; do
    [ -f "$f" ] || { echo "the sound: $f: none recorded"; return 1; }
    [ "$(head -c 4 "$f")" = RIFF ] && [ "$(wc -c <"$f")" -ge 44 ] || { echo "the sound: $f: not a WAV file"; return 1; }
  done
  # The bytes after RIFF's size up to the data chunk's size: format, channels, rate, depth.
  cmp -s -i 8 -n 32 "$a" "$b" || { echo "the sound: the WAV formats differ"; return 1; }
  if at=$(LC_ALL=C cmp -i 44 "$a" "$b" 2>&1); then
    echo "the sound is identical: $(( ($(wc -c <"$a") - 44) / 4 )) samples, SHA-256 $(sha256sum "$a" | cut -d' ' -f1)"
    return 0
  fi
  # "A B differ: byte N, line L" (N counts from 1 after the 44 skipped) or "cmp: EOF on B after byte N".
  local byte short=""
  byte=$(sed -n 's/.* differ: \(char\|byte\) \([0-9]*\),.*/\2/p' <<<"$at")
  if [ -z "$byte" ]; then
    byte=$(sed -n 's/.*EOF on \(.*\) after byte \([0-9]*\).*/\2/p' <<<"$at")
    short=$(sed -n 's/.*EOF on \(.*\) after byte .*/\1/p' <<<"$at")
    [ -n "$short" ] || short=$(sed -n 's/.*EOF on \(.*\) which is empty.*/\1/p' <<<"$at")
    [ -n "$short" ] || { echo "the sound: cannot compare: $at"; return 1; }
    byte=$(( ${byte:-0} + 1 ))
  fi
  local frame=$(( (byte - 1) / 4 )) channel=left
  [ $(( (byte - 1) % 4 )) -lt 2 ] || channel=right
  local when
  when=$(awk -v f="$frame" 'BEGIN { ms = int(f * 1000 / 44100); printf "%d:%02d.%03d", ms / 60000, (ms / 1000) % 60, ms % 1000 }')
  if [ -n "$short" ]; then
    echo "the sound differs: $short ends at $when of the show (sample $frame), the other goes on"
  else
    local off=$(( 44 + frame * 4 + (byte - 1) % 4 / 2 * 2 )) va vb
    va=$(od -A n -t d2 -j "$off" -N 2 "$a" | tr -d ' ') vb=$(od -A n -t d2 -j "$off" -N 2 "$b" | tr -d ' ')
    echo "the sound differs from $when of the show on (sample $frame, $channel channel: $va against $vb)"
  fi
  return 1
}

if [ "${1:-}" = --compare ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --compare A B" >&2; exit 2; }
  for f in "$2" "$3"; do [ -s "$f" ] || { echo "moments: $f: no such list" >&2; exit 2; }; done
  # Joined on the moment: a moment missing from one list counts as differing.
  awk 'NR == FNR { a[$1] = $2; part[$1] = $3; next }
       { b[$1] = $2; if (!($1 in part)) part[$1] = $3 }
       END {
         n = 0; total = 0
         for (t in part) {
           total++
           if (!(t in a) || !(t in b) || a[t] != b[t]) { diff[++n] = t + 0 }
         }
         # Sorted by time so the report reads along the show.
         for (i = 2; i <= n; i++) { v = diff[i]; for (j = i - 1; j >= 1 && diff[j] > v; j--) diff[j + 1] = diff[j]; diff[j + 1] = v }
         for (i = 1; i <= n; i++) printf "differs at %d ms (%s)\n", diff[i], part[diff[i]]
         printf "%d of %d moments identical\n", total - n, total
         exit (n > 0 ? 1 : 0)
       }' "$2" "$3"
  frames=$?
  compare_sound "$2.wav" "$3.wav"
  sound=$?
  [ $frames -eq 0 ] && [ $sound -eq 0 ]
  exit
fi

[ $# -ge 3 ] || { echo "usage: $0 PROGRAM ARCHIVE OUTFILE [RUNNER...] | $0 --compare A B | $0 --times" >&2; exit 2; }
prog=$(realpath "$1") data=$(realpath "$2") out=$3; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keys=$(moments | sed 's/$/:frame/' | paste -sd,)
(cd "$work" && "$@" "$prog" --headless --virtual-time --seed 1 --data "$data" --timeline timeline.json \
  --wav sound.wav --keys "$keys" >run.out 2>run.err)
rc=$?
if [ $rc -ne 0 ]; then
  # The program's own last words: its standard error, else the message it printed last (the
  # program's messages begin on a fresh line and may run over two: what failed, and why).
  why=$(grep . "$work/run.err" | tail -n 1)
  [ -n "$why" ] || why=$(awk 'NF { p = p (p == "" ? "" : " ") $0; next } p != "" { last = p; p = "" }
                              END { print p != "" ? p : last }' "$work/run.out" | tr -s ' ')
  echo "moments: the show failed with status $rc: $why" >&2
  exit 1
fi
# The part on screen at each moment, from the timeline's first and last frame times.
sed -n 's/.*"part":"\([^"]*\)".*"first_ms":\([0-9]*\).*"last_ms":\([0-9]*\).*/\2\t\3\t\1/p' \
  "$work/timeline.json" >"$work/parts"
: >"$work/list"
for t in $(moments); do
  f="$work/frame-$t.tga"
  [ -f "$f" ] || { echo "moments: no frame at $t ms" >&2; exit 1; }
  part=$(awk -F'\t' -v t="$t" '$1 <= t && t <= $2 + 50 { p = $3 } END { print p == "" ? "-" : p }' "$work/parts")
  echo "$t $(sha256sum "$f" | cut -d' ' -f1) ${part// /_}" >>"$work/list"
done
[ -f "$work/sound.wav" ] || { echo "moments: the show wrote no sound" >&2; exit 1; }
# Each written whole beside its target, then renamed into place; the list last, so that a list
# never stands without its sound.
mv "$work/sound.wav" "$out.wav.part" && mv "$out.wav.part" "$out.wav" &&
  cp "$work/list" "$out.part" && mv "$out.part" "$out"
