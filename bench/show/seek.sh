#!/usr/bin/env bash
# The seek benchmark: the wall time of seeks everywhere in the show, as `quillimar --bench`
# lists them (key to the frame at the target), on this machine as it is loaded now.
#   bench/show/seek.sh [QUILLIMAR [ARCHIVE]]   (default: build/quillimar, build/quillimar20.dat)
# Run it under `taskset -c 2-14` to leave the suite's two timing cores alone. Three runs:
#  1. seeks back to the deepest point of every stretch between the moments a run keeps (the
#     start of each group and, inside the long parts, a frame every 20 s or so): 5 s back from
#     5 s after each moment, which lands 0.1 s before it, the farthest from the moment before;
#  2. seeks ahead, where nothing is kept yet: 5 s and 30 s on, the next part;
#  3. --start T from a fresh start, where nothing is kept yet, at the start of the later groups.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(realpath "${1:-$top/build/quillimar}")
data=$(realpath "${2:-$top/build/quillimar20.dat}")
# The moments a whole run keeps (show ms): group starts, then those inside parts.
groups="64713 169650 181834 277104 330875 386219 441904 455982"
inside="26400 46200 81579 97610 117610 137610 157610 209274 226774 244274 261774 298119 317119 353909 373409 406344 425944 476370 496170 515970 535770 555570"
all=$(printf '%s\n' $groups $inside 564678 | sort -n)
keys=$(for m in $all; do printf '%d:left,' $((m + 4900)); done)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table() { sed -n '/^seek to/,/^seeks:/p' "$1"; }
echo "== seeks back to the deepest point before each kept moment"
(cd "$work" && "$bin" --bench --data "$data" --keys "$keys" >back.txt 2>&1)
table "$work/back.txt"
echo "== seeks ahead (5 s and 30 s on in the lights, the next part from the waves and from the translucent object)"
(cd "$work" && "$bin" --bench --data "$data" --keys "20000:right,30000:up,100000:pagedown,300000:n,400000:escape" >ahead.txt 2>&1)
table "$work/ahead.txt"
echo "== --start T from a fresh start"
for t in 60 170 280 390 460 564; do
  (cd "$work" && "$bin" --bench --data "$data" --start "$t" --keys "$((t * 1000 + 500)):escape" >start.txt 2>&1)
  table "$work/start.txt" | sed -n '2p'
done
