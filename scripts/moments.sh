#!/usr/bin/env bash
# The frames of one whole show at 120 moments, and a comparison of two such lists.
#   scripts/moments.sh PROGRAM ARCHIVE OUTFILE [RUNNER...]
#     plays the show once, headless in virtual time with seed 1, under RUNNER (e.g. qemu-aarch64
#     -L /usr/aarch64-linux-gnu) when given, and writes OUTFILE: one line per moment,
#     "T SHA256 PART" (virtual ms, the digest of the frame file, the part on screen or "-" between
#     parts). Exits 1 with one line when the run fails or a frame is missing.
#   scripts/moments.sh --compare A B
#     prints each moment whose frame differs, with its part, and exits 1 if any differ.
set -u
# One moment every 4.7 s from 4.7 s on: the last, 564 s, falls in the credits, the show's end.
moments() { local i; for i in $(seq 1 120); do echo $((i * 4700)); done; }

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
  exit
fi

[ $# -ge 3 ] || { echo "usage: $0 PROGRAM ARCHIVE OUTFILE [RUNNER...] | $0 --compare A B" >&2; exit 2; }
prog=$(realpath "$1") data=$(realpath "$2") out=$3; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
keys=$(moments | sed 's/$/:frame/' | paste -sd,)
(cd "$work" && "$@" "$prog" --headless --virtual-time --seed 1 --data "$data" --timeline timeline.json \
  --keys "$keys" >run.out 2>run.err)
rc=$?
if [ $rc -ne 0 ]; then
  # The program's own last words: its standard error, else the message it printed last.
  why=$(grep . "$work/run.err" | tail -n 1)
  [ -n "$why" ] || why=$(grep . "$work/run.out" | tail -n 1)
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
# Written whole beside the target, then renamed into place.
cp "$work/list" "$out.part" && mv "$out.part" "$out"
