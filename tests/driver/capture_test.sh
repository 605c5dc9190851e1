#!/usr/bin/env bash
# --capture, --timeline and --wav that cannot make their output, encoders that fail, and signals:
# status 1 (128 + the signal's number), one line on standard error, and nothing left beside the
# output path or in the temporary folder but the log that the line names. A capture that works
# leaves only its output.
#   capture_test.sh QUILLIMAR ARCHIVE
set -u
bin=$1 data=$2
. "$(dirname "$0")/../check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/out" "$work/fake" "$work/nopath"
# An encoder that refuses everything, as one that cannot take the size or the codec does.
printf '#!/bin/sh\nexit 1\n' >"$work/fake/ffmpeg"
chmod +x "$work/fake/ffmpeg"
real_path=$PATH

run() {  # run PATH ARGS...: headless, quit in the first part; status in $rc, stderr in $err
  local path=$1; shift
  err=$(cd "$work/out" && PATH=$path TMPDIR="$work/tmp" "$bin" --headless --seed 7 --data "$data" \
        --keys 10000:escape "$@" 2>&1 >/dev/null)
  rc=$?
}
one_line() { [[ "$err" == quillimar:* && $(printf '%s\n' "$err" | wc -l) -eq 1 ]]; }
# Nothing at the output, and in the temporary folder at most the log that the line names.
nothing_left() {
  local log
  log=$(printf '%s\n' "$err" | sed -n "s/.*ffmpeg's output is in '\(.*\)')$/\1/p")
  [ -z "$(ls -A "$work/out")" ] && [ -z "$(ls -A "$work/tmp" | grep -vxF "$(basename "${log:-none}")")" ] &&
    rm -f "$work"/tmp/*.log
}

# Timelines.
run "$real_path" --timeline "$work/missing/t.json"
check "timeline into a missing folder: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "timeline into a missing folder: one line ($err)" 'one_line && [[ "$err" == *"cannot write timeline"* ]]'
run "$real_path" --timeline /dev/full
check "timeline to a device: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "timeline to a device: refused in one line ($err)" 'one_line && [[ "$err" == *"is a device, not a regular file"* ]]'
# A full disk (a file-size limit stands in for it): status 1 and no timeline, not half of one.
(cd "$work" && trap '' XFSZ && ulimit -f 1 && exec "$bin" --headless --virtual-time --seed 7 --data "$data" \
   --timeline full.json >/dev/null 2>"$work/err")
rc=$?
err=$(cat "$work/err")
check "timeline on a full disk: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "timeline on a full disk: one line ($err)" 'one_line && [[ "$err" == *"cannot write timeline"*"File too large"* ]]'
check "timeline on a full disk: nothing left behind" '[ -z "$(ls -A "$work" | grep full.json)" ]'

# Sound files: refused at once where none can be written, nothing left on a full disk, and one
# that is written holds exactly the sound a capture of the same run records.
run "$real_path" --wav "$work/missing/s.wav"
check "sound into a missing folder: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "sound into a missing folder: one line ($err)" 'one_line && [[ "$err" == *"cannot write sound"* ]]'
run "$real_path" --wav /dev/full
check "sound to a device: refused in one line, status 1 ($rc: $err)" \
  '[ $rc -eq 1 ] && one_line && [[ "$err" == *"is a device, not a regular file"* ]]'
(cd "$work" && trap '' XFSZ && ulimit -f 1 && exec "$bin" --headless --seed 7 --data "$data" --keys 3000:escape \
   --wav full.wav >/dev/null 2>"$work/err")
rc=$?
err=$(cat "$work/err")
check "sound on a full disk: status 1, one line ($rc: $err)" \
  '[ $rc -eq 1 ] && one_line && [[ "$err" == *"cannot write sound"*"File too large"* ]]'
check "sound on a full disk: nothing left behind" '[ -z "$(ls -A "$work" | grep full.wav)" ]'
run "$work/nopath" --size 8x6 --quiet --capture "$work/out/frames"
run "$real_path" --wav "$work/out/sound.wav"
check "sound: status 0 ($rc: $err)" '[ $rc -eq 0 ]'
# 10 s of music and the fade after the quit key: more than 10 s of frames.
check "sound: the same bytes as the capture's audio.wav, 10 s or more" \
  'cmp -s "$work/out/frames/audio.wav" "$work/out/sound.wav" && [ "$(wc -c <"$work/out/sound.wav")" -gt $((44 + 441000 * 4)) ]'
rm -rf "$work/out/frames" "$work/out/sound.wav"


# An encoder that fails.
run "$work/fake" --size 8x6 --capture "$work/out/show.mp4"
check "failing encoder: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "failing encoder: one line ($err)" 'one_line && [[ "$err" == *"capture"*"failed"* ]]'
check "failing encoder: nothing left" nothing_left

# No encoder: the output is a folder of frames, and a device is no folder.
run "$work/nopath" --size 8x6 --capture /dev/full
check "frames to /dev/full: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "frames to /dev/full: one line ($err)" 'one_line'
check "frames to /dev/full: nothing left" nothing_left

if command -v ffmpeg >/dev/null; then
  before=$(ls /dev | sort)
  run "$real_path" --size 8x6 --capture /dev/full
  check "video to /dev/full: status 1 (got $rc)" '[ $rc -eq 1 ]'
  check "video to /dev/full: one line ($err)" 'one_line && [[ "$err" == *"not a regular file"* ]]'
  check "video to /dev/full: nothing left in /dev" '[ "$(ls /dev | sort)" = "$before" ]'
  check "video to /dev/full: nothing left" nothing_left
  run "$real_path" --size 8x6 --capture "$work/out/missing/show.mp4"
  check "video into a missing folder: status 1 (got $rc)" '[ $rc -eq 1 ]'
  check "video into a missing folder: one line ($err)" 'one_line'
  check "video into a missing folder: nothing left" nothing_left
  # An encoder that fails only where the lights begin (their quality is another segment's), while
  # the first segment's encoder still runs: that one is stopped too.
  mkdir "$work/second"
  printf '#!/bin/sh\ncase " $* " in *" -crf 24 "*) exit 1 ;; esac\nexec "%s" "$@"\n' "$(command -v ffmpeg)" \
    >"$work/second/ffmpeg"
  chmod +x "$work/second/ffmpeg"
  run "$work/second" --size 8x6 --capture "$work/out/show.mp4"
  check "second segment's encoder fails: status 1 (got $rc)" '[ $rc -eq 1 ]'
  check "second segment's encoder fails: one line ($err)" 'one_line && [[ "$err" == *"capture"*"failed"* ]]'
  check "second segment's encoder fails: nothing left" nothing_left
  check "second segment's encoder fails: no encoder still running" '! pgrep -f "$work/tmp/" >/dev/null'
  # Encoders that fail without saying so: a fake ffmpeg on PATH that passes every run to the real
  # one except the run it spoils (FAULT): a segment's encoder that exits 0 without writing, or
  # after 50 samples of the lights (it takes the rest and drops it), one that is killed, one that stops reading
  # but stays alive; a join that writes an empty file, or stalls. The capture ends with status 1
  # and one line naming the log of ffmpeg's output, and leaves nothing else.
  mkdir "$work/faulty"
  cat >"$work/faulty/ffmpeg" <<EOF2
#!/bin/bash
real=$(command -v ffmpeg)
case "\$FAULT:\$*" in
  nowrite:*rawvideo*) cat >/dev/null; exit 0 ;;
  short:*rawvideo*-crf\\ 24*) { head -c $((50 * 320 * 200 * 4)) | "\$real" "\$@"; cat >/dev/null; }; exit 0 ;;
  killed:*rawvideo*) head -c 1000000 >/dev/null; kill -KILL \$\$ ;;
  stall:*rawvideo*) exec bash -c 'sleep 600; :' stall "\$@" ;;
  emptyjoin:*concat*) : >"\${@: -1}"; exit 0 ;;
  stalljoin:*concat*) exec bash -c 'sleep 600; :' stall "\$@" ;;
esac
exec "\$real" "\$@"
EOF2
  chmod +x "$work/faulty/ffmpeg"
  ln -s "$(command -v ffprobe)" "$work/faulty/ffprobe"
  fault() {  # fault NAME EXPECTED-TEXT: one run with that fault
    local name=$1 want=$2 log
    err=$(cd "$work/out" && FAULT=$name PATH="$work/faulty:$real_path" TMPDIR="$work/tmp/$name" "$bin" \
          --headless --data "$data" --keys 9000:escape --size 8x6 --capture "$work/out/$name.mkv" 2>&1 >/dev/null)
    rc=$?
    log=$(printf '%s\n' "$err" | sed -n "s/.*ffmpeg's output is in '\(.*\)')$/\1/p")
    check "$name: status 1 (got $rc)" '[ $rc -eq 1 ]'
    check "$name: one line ($err)" 'one_line && [[ "$err" == *"$want"* ]]'
    check "$name: the line names the log" '[ -f "$log" ]'
    check "$name: nothing at the output, nothing left but the log" \
      '[ ! -e "$work/out/$name.mkv" ] && [ "$(ls -A "$work/tmp/$name")" = "$(basename "$log")" ]'
    check "$name: no encoder left running" '! pgrep -f "$work/tmp/$name/" >/dev/null'
  }
  for f in nowrite short killed stall emptyjoin stalljoin; do mkdir "$work/tmp/$f"; done
  # The two stalls wait out the bound (15 s) side by side.
  fault stall "stalled" >"$work/stall.txt" &
  fault stalljoin "stalled" >"$work/stalljoin.txt" &
  fault nowrite "no video"
  fault short "frames of video1.mkv"
  fault killed "encoder"
  fault emptyjoin "holds no video"
  wait
  cat "$work/stall.txt" "$work/stalljoin.txt"
  grep -q FAIL "$work/stall.txt" "$work/stalljoin.txt" && fail=1
  rm -rf "$work"/tmp/*

  # SIGINT and SIGTERM while the frames are being encoded: status 130 and 143, the encoders
  # stopped, nothing at the output and nothing left in the temporary folder.
  for sig in INT TERM; do
    (cd "$work/out" && exec env TMPDIR="$work/tmp" "$bin" --headless --data "$data" --keys 60000:escape \
       --size 8x6 --quiet --capture "$work/out/signal.mkv" >/dev/null 2>"$work/signal.err") &
    pid=$!
    for _ in $(seq 100); do pgrep -f "$work/tmp/" >/dev/null && break; sleep 0.1; done
    sleep 1
    kill -$sig $pid
    wait $pid
    rc=$?
    err=$(cat "$work/signal.err")
    want=$([ $sig = INT ] && echo 130 || echo 143)
    check "SIG$sig: status $want (got $rc)" '[ $rc -eq $want ]'
    check "SIG$sig: one line ($err)" 'one_line && [[ "$err" == *"SIG$sig"* ]]'
    check "SIG$sig: nothing left" '[ -z "$(ls -A "$work/out")" ] && [ -z "$(ls -A "$work/tmp")" ]'
    check "SIG$sig: no encoder left running" '! pgrep -f "$work/tmp/" >/dev/null'
  done

  run "$real_path" --size 8x6 --capture "$work/out/show.mp4"
  check "video: status 0 (got $rc: $err)" '[ $rc -eq 0 ]'
  check "video: only the video is left" '[ "$(ls -A "$work/out")" = show.mp4 ] && [ -s "$work/out/show.mp4" ] && [ -z "$(ls -A "$work/tmp")" ]'
else
  echo "ffmpeg is not installed: the video cases are skipped"
fi
exit $fail
