#!/usr/bin/env bash
# --capture and --timeline that cannot make their output: status 1, one line on standard error,
# and nothing left beside the output path or in the temporary folder. A capture that works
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
nothing_left() { [ -z "$(ls -A "$work/tmp")" ] && [ -z "$(ls -A "$work/out")" ]; }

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
  check "video to /dev/full: one line ($err)" 'one_line && [[ "$err" == *"No space left"* ]]'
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
  run "$real_path" --size 8x6 --capture "$work/out/show.mp4"
  check "video: status 0 (got $rc: $err)" '[ $rc -eq 0 ]'
  check "video: only the video is left" '[ "$(ls -A "$work/out")" = show.mp4 ] && [ -s "$work/out/show.mp4" ] && [ -z "$(ls -A "$work/tmp")" ]'
else
  echo "ffmpeg is not installed: the video cases are skipped"
fi
exit $fail
