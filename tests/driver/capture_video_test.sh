#!/usr/bin/env bash
# Captures that work, on a few seconds of the credits: the exact copy (--lossless) decodes to
# the very frames, at the very times, that the folder fallback writes, and holds the frames the
# frame key saves, at 320x200 and at a size that is no whole multiple of it; the default video is
# 1600x1200 with the music and the part as a chapter, close to the exact copy scaled by nearest
# neighbour; progress lines unless --quiet. No run is given a seed: a capture is the same
# whenever it is made (the credits' light bars are random), so runs made seconds apart agree.
#   capture_video_test.sh QUILLIMAR ARCHIVE
set -u
bin=$1 data=$2
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
  echo "ffmpeg is not installed: nothing to test"
  exit 0
fi
. "$(dirname "$0")/../check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/nopath"
ff() { ffmpeg -nostdin -loglevel error "$@"; }

run() {  # run PATH OUT ARGS...: the credits for about 4 s; standard output in $work/OUT.log
  local path=$1 out=$2; shift 2
  (cd "$work" && PATH=$path "$bin" --data "$data" --part credits --keys 4000:escape "$@" \
     --capture "$out" >"$out.log" 2>&1)
}

# Every video frame of a file, or of a folder of PNG frames, as one checksum a line, none dropped
# or repeated on the way.
md5s() { ff "$@" -map 0:v -fps_mode passthrough -enc_time_base 1:1000 -pix_fmt rgb24 -f framemd5 - | grep -v '^#'; }
sums() { md5s "$@" | awk -F, '{ gsub(/ /, "", $NF); print $NF }'; }
# What the viewer sees, as "sample checksum" at each sample (1/60 s) where the picture changes:
# from a video's time stamps, or from the samples of a folder (one file a sample).
changes_video() { md5s -i "$1" | awk -F, '{ gsub(/ /, ""); print int($3 * 60 / 1000 + 0.5), $NF }'; }
changes_folder() { sums -framerate 60 -i "$1/frame%06d.png" | awk '$0 != last { print NR - 1, $0 } { last = $0 }'; }
# Two such lists side by side: the lines of the second in $n, the lines that differ in $differ.
compare() { n=$(wc -l <"$2"); differ=$(diff "$1" "$2" | grep -c '^[<>]'); }

for size in 320x200 640x480; do
  args=(--lossless)
  [ $size = 320x200 ] || args+=(--size $size)
  run "$PATH" exact-$size.mkv "${args[@]}" --keys 1500:frame,3000:frame,4000:escape
  check "lossless $size: status 0 ($(tail -1 "$work/exact-$size.mkv.log"))" '[ -s "$work/exact-$size.mkv" ]'
  sleep 1  # the next run starts in another second of the wall clock
  run "$work/nopath" frames-$size "${args[@]}"
  video=$(sums -i "$work/exact-$size.mkv" | sort -u)
  changes_video "$work/exact-$size.mkv" >"$work/video-$size.txt"
  changes_folder "$work/frames-$size" >"$work/folder-$size.txt"
  compare "$work/video-$size.txt" "$work/folder-$size.txt"
  check "lossless $size: the folder's $n frames are the video's, at the same samples ($differ lines differ)" \
    '[ "$n" -gt 50 ] && [ "$differ" -eq 0 ]'
  if [ $size = 320x200 ]; then
    check "lossless: shown at 4:3" \
      '[ "$(ffprobe -v error -select_streams v -show_entries stream=sample_aspect_ratio -of csv=p=0 "$work/exact-$size.mkv")" = 5:6 ]'
    for t in 1500 3000; do
      sum=$(sums -i "$work/frame-$t.tga")
      check "lossless: the frame key's frame at $t is in the video" '[ -n "$sum" ] && printf "%s\n" "$video" | grep -qx -- "$sum"'
    done
  fi
done

# The default video.
run "$PATH" show.mkv
check "video: status 0 ($(tail -1 "$work/show.mkv.log"))" '[ -s "$work/show.mkv" ]'
streams=$(ffprobe -v error -show_entries stream=codec_type,width,height -of csv=p=0 "$work/show.mkv" | tr '\n' ' ')
check "video: 1600x1200 and music ($streams)" '[[ "$streams" == *"video,1600,1200"* && "$streams" == *audio* ]]'
check "video: the credits as a chapter" \
  'ffprobe -v error -show_chapters -of csv=p=0 "$work/show.mkv" | grep -q credits'
# Both keep one frame for each frame the show presented, so they pair up in order (their time
# stamps may differ by the rounding of a millisecond).
frames() { ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
check "video: a frame for each of the exact copy's ($(frames "$work/show.mkv") and $(frames "$work/exact-320x200.mkv"))" \
  '[ "$(frames "$work/show.mkv")" = "$(frames "$work/exact-320x200.mkv")" ]'
psnr=$(ffmpeg -nostdin -i "$work/show.mkv" -i "$work/exact-320x200.mkv" \
  -lavfi "[0]setpts=N,format=gbrp[a];[1]setpts=N,scale=1600:1200:flags=neighbor,format=gbrp[b];[a][b]psnr" \
  -f null - 2>&1 | grep -o 'average:[0-9.]*' | cut -d: -f2)
check "video: close to the exact frames scaled (PSNR $psnr dB in RGB)" \
  'awk -v p="$psnr" "BEGIN { exit !(p + 0 >= 38) }"'
check "video: progress lines" 'grep -q "of show" "$work/show.mkv.log"'

# Across a part boundary: the tunnel is encoded finer than the credits, in segments joined into
# one stream that plays through (no decoding error), with every frame at its time. Made at the
# smallest 4:3 size: the default size is checked above, and the encoder's time grows with it.
from_tunnel() {  # from_tunnel OUT ARGS...: the tunnel's 14 s and the credits' first
  (cd "$work" && "$bin" --data "$data" --part tunnel --keys 15500:escape --quiet "${@:2}" --capture "$1" \
     >"$1.log" 2>&1)
}
from_tunnel joined.mkv --size 320x240
from_tunnel joined-exact.mkv --lossless
# Each segment's encoder writes its settings into the stream: the tunnel's first, the credits'.
qualities=$(grep -a -o 'crf=[0-9.]*' "$work/joined.mkv" | cut -d= -f2 | tr '\n' ' ')
check "joined: the tunnel finer than the credits ($qualities)" \
  'awk -v q="$qualities" "BEGIN { exit !(split(q, c, \" \") == 2 && c[1] + 0 < c[2] + 0) }"'
check "joined: both parts as chapters" \
  '[ "$(ffprobe -v error -show_chapters -show_entries chapter=title -of csv=p=0 "$work/joined.mkv" | tr "\n" " ")" = "tunnel credits " ]'
errors=$(ff -v error -i "$work/joined.mkv" -f null - 2>&1 | head -3)
check "joined: decodes without error ($errors)" '[ -s "$work/joined.mkv" ] && [ -z "$errors" ]'
# The samples at which the picture changes, counted from the first frame (the music's encoder
# delay moves the whole video by the same few milliseconds).
since_first() { changes_video "$1" | awk 'NR == 1 { t0 = $1 } { print $1 - t0 }'; }
since_first "$work/joined.mkv" >"$work/joined.txt"
since_first "$work/joined-exact.mkv" >"$work/joined-exact.txt"
compare "$work/joined.txt" "$work/joined-exact.txt"
check "joined: the exact copy's $n frames at the same samples ($differ lines differ)" \
  '[ "$n" -gt 250 ] && [ "$differ" -eq 0 ]'

run "$PATH" quiet.mkv --quiet
check "quiet: no progress ($(grep -c 'of show' "$work/quiet.mkv.log"))" \
  '[ -s "$work/quiet.mkv" ] && ! grep -q "of show" "$work/quiet.mkv.log"'
exit $fail
