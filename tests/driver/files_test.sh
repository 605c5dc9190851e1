#!/usr/bin/env bash
# What the show opens and writes: an archive that is no regular file is refused at once;
# screenshots and frames get 0666 less the umask; a screenshot that cannot be written costs one
# line and the show goes on; a frame that cannot be written ends the run with status 1; without
# a sound device the show names --no-sound, which plays in real time paced by the music.
#   files_test.sh QUILLIMAR ARCHIVE
set -u
bin=$(realpath "$1") data=$(realpath "$2")
. "$(dirname "$0")/../check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {  # run FOLDER ARGS...: headless in FOLDER, ended after 60 s; $rc, $out, $err
  local dir=$1; shift
  mkdir -p "$work/$dir"
  out=$(cd "$work/$dir" && timeout 60 "$bin" --headless --seed 7 "$@" 2>"$work/err")
  rc=$?
  err=$(cat "$work/err")
}

# 1. A FIFO would hold open() until a writer came; it, a folder and a device are refused at once.
mkfifo "$work/fifo"
mkdir "$work/folder"
: >"$work/empty"
echo "some text, no archive in it" >"$work/text"
head -c 12 "$data" >"$work/header"
# The fixed line names the file; the next says why, telling each kind of failure apart.
for c in "fifo|it is a FIFO, not a regular file" "folder|it is a folder" \
         "/dev/null|it is a device, not a regular file" "missing|No such file or directory" \
         "empty|the file is empty" "text|it is not a CFL3 archive" "header|its directory lies outside the file"; do
  bad=${c%%|*} why=${c#*|}
  path=$bad; [[ $bad == /* ]] || path="$work/$bad"
  run data --data "$path"
  check "--data $bad: status 1 at once (got $rc)" '[ $rc -eq 1 ]'
  check "--data $bad: the usual message and why" '[[ "$out" == *"Couldn'"'"'t open data file '"'"'$path'"'"'!"$'"'"'\n '"'"'"$why"* ]]'
done
# A control character in the echoed path is escaped.
run data --data $'no\033[2Jne.dat'
check "an escape in --data is shown escaped" '[[ "$out" == *"Couldn'"'"'t open data file '"'"'no\\x1B[2Jne.dat'"'"'!"* ]]'

# 2. Screenshots (the "s" key, here given as "S") and frames follow the umask. The lights part,
#    which answers the screenshot key, begins 6.6 s in.
for mask in 022 077; do
  want=$([ $mask = 022 ] && echo 644 || echo 600)
  mkdir -p "$work/umask$mask"
  (umask $mask && cd "$work/umask$mask" && "$bin" --headless --seed 7 --data "$data" \
     --keys 8000:S,8500:frame,9000:Escape >/dev/null 2>&1)
  rc=$?
  check "umask $mask run exits 0 (got $rc)" '[ $rc -eq 0 ]'
  for f in image01.tga frame-8500.tga; do
    check "$f under umask $mask is $want" '[ "$(stat -c %a "$work/umask$mask/$f" 2>/dev/null)" = "$want" ]'
  done
done

# 3. A screenshot that cannot be written (its name taken by a folder): one line, the show plays
#    on to its end (the ANSI text) with status 0.
mkdir -p "$work/shotfail/image01.tga"
run shotfail --data "$data" --keys 8000:s,8500:s,9000:escape
check "failed screenshot: status 0 (got $rc)" '[ $rc -eq 0 ]'
check "failed screenshot: one line ($err)" '[ "$err" = "quillimar: cannot save screenshot image01.tga: is a folder" ]'
check "failed screenshot: the next one is written" '[ -f "$work/shotfail/image02.tga" ]'
check "failed screenshot: the show ran to its end" '[[ "$out" == *"thanks for watching"* ]]'
if [ "$(id -u)" != 0 ]; then  # root writes into a read-only folder
  mkdir -p "$work/readonly" && chmod 555 "$work/readonly"
  run readonly --data "$data" --keys 8000:s,9000:escape
  check "screenshot in a read-only folder: status 0 (got $rc)" '[ $rc -eq 0 ]'
  check "screenshot in a read-only folder: one line ($err)" '[ "$err" = "quillimar: cannot save screenshot image01.tga: Permission denied" ]'
  chmod 755 "$work/readonly"
fi

# 4. A frame key that cannot be written: reported at once, the run plays on and ends with 1.
mkdir -p "$work/framefail/frame-8500.tga"
run framefail --data "$data" --keys 8500:frame,8800:frame,9000:escape
check "failed frame: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "failed frame: one line ($err)" '[ "$err" = "quillimar: cannot write frame-8500.tga: is a folder" ]'
check "failed frame: the later frame is written" '[ -f "$work/framefail/frame-8800.tga" ]'

# 5. No sound device: the fixed message, then a line naming --no-sound; status 1.
out=$(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=nosuchdriver timeout 60 "$bin" --no-dialog --window \
      --seed 7 --data "$data"); rc=$?
check "no sound device: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "no sound device: the message and the hint" \
  '[[ "$out" == *$'"'"'\nsetting up audio.....failed!\n--no-sound plays the show without sound.'"'"' ]]'

# 6. --no-sound plays in real time with no device, and the music still paces the show: in the
#    translucent part, the time between syncs 26 and 27 is the virtual-time run's (3.4 s of
#    music), within a few frames. The run is ended by SIGTERM (SDL makes it a quit) after 14 s.
flag_gap() { sed -n 's/.*"part":"translucent".*"m2\.26":\([0-9]*\),"m2\.27":\([0-9]*\).*/\2 \1/p' "$1" | awk '{print $1 - $2}'; }
mkdir -p "$work/virtual" "$work/nosound"
(cd "$work/virtual" && timeout 60 "$bin" --headless --seed 7 --data "$data" --part translucent \
   --keys 9000:escape --timeline t.json >/dev/null 2>&1)
want=$(flag_gap "$work/virtual/t.json")
(cd "$work/nosound" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=nosuchdriver exec timeout 60 "$bin" --no-dialog \
   --window --no-sound --seed 7 --data "$data" --part translucent --timeline t.json >out.txt 2>&1) &
pid=$!
sleep 14
kill -TERM $pid
wait $pid; rc=$?
got=$(flag_gap "$work/nosound/t.json")
check "--no-sound: status 0 after the quit (got $rc)" '[ $rc -eq 0 ]'
check "--no-sound: audio set up without a device" 'grep -aq "setting up audio...ok!" "$work/nosound/out.txt"'
check "--no-sound: syncs 26 to 27 take $want ms as in virtual time (got ${got:-none})" \
  '[ -n "$want" ] && [ -n "$got" ] && [ $((got - want)) -le 250 ] && [ $((want - got)) -le 250 ]'
exit $fail
