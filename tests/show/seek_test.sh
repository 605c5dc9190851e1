#!/usr/bin/env bash
# Seeking, headless in virtual time: a run started at T with --start, or sent there by the seek
# keys, shows the frames a whole run shows, bit for bit, and keeps the music's syncs where a
# whole run has them; --start refuses what is not a time of the show; screenshots number on.
#   seek_test.sh QUILLIMAR ARCHIVE PAGE_SCRIPT
set -u
bin=$1 data=$2 page=$3
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # run NAME ARGS...: in its own folder, output to NAME.out, status to NAME.rc
  local name=$1; shift
  mkdir -p "$work/$name"
  (cd "$work/$name" && "$bin" --headless --seed 7 --data "$data" "$@" >"$work/$name.out" 2>&1; echo $? >"$work/$name.rc")
}

# Where each run starts (seconds) and the frame it is compared at (ms, a little later): in every
# part, the picture between the modules and both animations.
starts="20 67 100 172.5 205 277.3 300 332 360 410 442.2 450 500"
frame_at() { awk -v t="$1" 'BEGIN { printf "%d", t * 1000 + 650 }'; }
keys=""
for t in $starts; do keys="$keys$(frame_at "$t"):frame,"; done

# Seeks back that land on, or a frame after, a moment kept inside a part go on with a whole
# run's frames, there and at the end of each part. The moments of a whole run (any seed): every
# 20 s or so in the lights, the waves' blend and flight, the planet's second phase, the
# translucent and the mirror objects, the scene and the credits (a part whose timing changed
# still has its frames compared, only no longer just after its moments).
moments="26400 46200 81579 97610 117610 137610 157610 209274 226774 244274 261774 298119 317119 353909 373409 406344 425944 476370 496170 515970 535770 555570"
part_ends="64000 168000 276000 330000 385000 440000 455000 564000"
inside=$(i=0; for m in $moments; do
  echo "$((m + 5000 + 40 * (i % 2))) left"; echo "$((m + 5100)) frame"; i=$((i + 1))
done; for t in $part_ends; do echo "$t frame"; done)
inside_keys=$(sort -n <<<"$inside" | awk '{ printf "%s:%s,", $1, $2 }')
inside_frames=$(grep frame <<<"$inside" | sort -n | awk '{ printf "%s:frame,", $1 }')
keys="$keys$inside_frames"
# A seek past the picture does not draw the waves' frames; another key, while it runs, to a time
# before the picture starts the show again from a kept moment and gives a whole run's frame.
keys="${keys}131000:frame,"

# One whole run with every frame, and the storm of keys (below), side by side with the runs
# started at each time, four at a time.
storm=""
for i in $(seq 0 99); do  # a key every 10 ms for a second, in the lights part
  k=(right left up down pageup pagedown n b home left p m 9 0 o .)
  storm="$storm$((30000 + 10 * i)):${k[$((i * 7 % ${#k[@]}))]},"
done
for i in $(seq 0 29); do  # and every 10 ms for 0.3 s in the translucent part
  k=(left right down pageup b up n left home)
  storm="$storm$((300000 + 10 * i)):${k[$((i * 5 % ${#k[@]}))]},"
done
run full --timeline timeline.json --keys "$keys" &
run storm --timeline timeline.json --keys "${storm}150650:frame,205650:frame,400650:frame" &
run inside --keys "$inside_keys" &
run skipback --keys "100000:pagedown,100020:up,131000:frame,131100:escape" &
for t in $starts; do echo "$t"; done |
  xargs -P 4 -I{} bash -c "$(declare -f run frame_at); bin='$bin' data='$data' work='$work';"' run start-{} --start {} --keys "$(frame_at {}):frame,$(( $(frame_at {}) + 100 )):escape"'
wait
check "full run exits 0" '[ "$(cat "$work/full.rc")" = 0 ]'
for t in $starts; do
  f="frame-$(frame_at "$t").tga"
  check "--start $t exits 0" '[ "$(cat "$work/start-$t.rc")" = 0 ]'
  check "--start $t shows the whole run's frame $f" 'cmp -s "$work/full/$f" "$work/start-$t/$f"'
done

check "the run of seeks into kept moments exits 0" '[ "$(cat "$work/inside.rc")" = 0 ]'
for f in $(grep frame <<<"$inside" | awk '{ print "frame-" $1 ".tga" }'); do
  check "after seeks into kept moments, $f is the whole run's" 'cmp -s "$work/full/$f" "$work/inside/$f"'
done

check "a seek back into the waves while a seek past the picture runs gives the whole run's frame" \
  '[ "$(cat "$work/skipback.rc")" = 0 ] && cmp -s "$work/full/frame-131000.tga" "$work/skipback/frame-131000.tga"'

# The chapters the viewer seeks to are where a whole run begins its parts (within 100 ms: the
# first frame), and the page lists the same.
"$bin" --chapters >"$work/chapters.txt"
while read -r _ ms name; do
  [ "$name" = end ] && continue
  first=$(sed -n "s/.*\"part\":\"$name\",\"first_ms\":\([0-9]*\).*/\1/p" "$work/full/timeline.json" | head -1)
  check "chapter $name at $ms ms begins where a whole run's does ($first)" '[ -n "$first" ] && [ $((ms - first)) -le 100 ] && [ $((first - ms)) -le 100 ]'
  check "the page has chapter $name at $ms ms" 'grep -q "\[$ms, '"'"'$name'"'"'\]" "$page"'
done <"$work/chapters.txt"
check "the page has the show's length" 'grep -q "kLengthMs = $(awk '"'"'$3 == "end" { print $2 }'"'"' "$work/chapters.txt");" "$page"'

# After a hundred keys in a second (seeks back and ahead, chapters, the start, pause, volume),
# every sync the run's parts saw is at the time a whole run has it, and its frames are the
# whole run's.
check "the storm of keys exits 0" '[ "$(cat "$work/storm.rc")" = 0 ]'
flags() {  # part:flag=time for each sync seen, from a timeline
  sed -n 's/.*"part":"\([^"]*\)".*"flags":{\(.*\)}}/\1 \2/p' "$1" | tr ' ' '_' |
    awk -F_ '{ n = split($NF, f, ","); for (i = 1; i <= n; i++) if (f[i] != "") print $1 ":" f[i] }' | tr -d '"' | sort -u
}
flags "$work/full/timeline.json" >"$work/full.flags"
flags "$work/storm/timeline.json" >"$work/storm.flags"
check "the storm's run saw syncs" '[ -s "$work/storm.flags" ]'
check "every sync after the storm is at a whole run's time" '[ -z "$(comm -23 "$work/storm.flags" "$work/full.flags")" ]'
(cd "$work/full" && "$bin" --headless --seed 7 --data "$data" --keys 150650:frame,400650:frame,401000:escape >/dev/null 2>&1)
check "the frame after the storm is the whole run's" 'cmp -s "$work/full/frame-150650.tga" "$work/storm/frame-150650.tga"'
check "a later frame after the storm is the whole run's" 'cmp -s "$work/full/frame-205650.tga" "$work/storm/frame-205650.tga"'
check "a frame after the second storm is the whole run's" 'cmp -s "$work/full/frame-400650.tga" "$work/storm/frame-400650.tga"'

# A seek past the end ends the show as its end does: status 0 and the ANSI text.
run end --keys 30000:pagedown,30001:pagedown,30002:pagedown,30003:pagedown,30004:pagedown,30005:pagedown,30006:pagedown,30007:pagedown,30008:pagedown,30009:pagedown,30010:pagedown
check "paging past the last part ends the show with status 0" '[ "$(cat "$work/end.rc")" = 0 ] && grep -q "thanks for watching" "$work/end.out"'

# --start refuses what is not a time of the show, naming its length.
for bad in abc -1 "1:60" "9:30" "600" "1:2:3" "" "1e2"; do
  run "bad" --start "$bad"
  check "--start '$bad' is a usage error naming the length" '[ "$(cat "$work/bad.rc")" = 2 ] && grep -q "9:29.8" "$work/bad.out"'
done
run both --start 10 --part waves
check "--start with --part is a usage error" '[ "$(cat "$work/both.rc")" = 2 ]'
run both --start 10 --capture "$work/both/out"
check "--start with --capture is a usage error" '[ "$(cat "$work/both.rc")" = 2 ] && [ ! -e "$work/both/out" ]'

# Screenshots number on from the highest already in the folder, and each is named.
mkdir -p "$work/shots" && touch "$work/shots/image07.tga" "$work/shots/image3.tga"
run shots --keys 20000:s,20100:s,20200:escape
check "screenshots follow image07.tga" '[ -f "$work/shots/image08.tga" ] && [ -f "$work/shots/image09.tga" ] && [ ! -f "$work/shots/image01.tga" ]'
check "each screenshot is named on standard output" 'grep -q "^saved image08.tga$" "$work/shots.out" && grep -q "^saved image09.tga$" "$work/shots.out"'

exit $fail
