#!/bin/sh
# The whole show's sound, measured: integrated loudness, loudness range and true peak (ffmpeg's
# ebur128 filter), then sample peak, clipped samples, L/R correlation and every stop with the
# step that ends it (build/tools/soundstat/soundstat).
#
# usage: scripts/sound-report.sh [--build DIR] [--wav FILE] [--every SECONDS]
#   --build DIR      the build with quillimar, soundstat and quillimar20.dat (default: build)
#   --wav FILE       measure this recording instead of recording the show
#   --every SECONDS  also list the short-term loudness (3 s) every SECONDS of the show
#
# The show's sound is the show's own recording in virtual time (--wav: the bytes a capture
# records as its music; about 10 s for the whole show).
set -eu
build=build wav= every=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --wav) wav=$2; shift 2 ;;
    --every) every=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--wav FILE] [--every SECONDS]" >&2; exit 2 ;;
  esac
done
command -v ffmpeg >/dev/null || { echo "sound-report: ffmpeg is needed for the loudness" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if [ -z "$wav" ]; then
  "$build/quillimar" --headless --data "$build/quillimar20.dat" --wav "$tmp/show.wav" >"$tmp/show.log" 2>&1 ||
    { echo "sound-report: the recording failed:" >&2; tail -5 "$tmp/show.log" >&2; exit 1; }
  wav=$tmp/show.wav
fi
ffmpeg -nostdin -hide_banner -nostats -i "$wav" -af ebur128=peak=true -f null - \
  >"$tmp/ebur128.log" 2>&1 || { echo "sound-report: ffmpeg failed" >&2; tail -5 "$tmp/ebur128.log" >&2; exit 1; }
# The summary: integrated loudness, loudness range and true peak.
sed -n '/Summary:/,$p' "$tmp/ebur128.log" | awk '
  /I:/ && !i { i = $2 } /LRA:/ && !lra { lra = $2 } /Peak:/ { tp = $2 }
  END { printf "integrated %s LUFS, loudness range %s LU, true peak %s dBTP\n", i, lra, tp }'
if [ -n "$every" ]; then
  awk -v every="$every" '/Parsed_ebur128/ && / t: / {
      for (k = 1; k <= NF; ++k) { if ($k == "t:") t = $(k + 1); if ($k == "S:") s = $(k + 1) }
      if (t + 0 >= next_t) { printf "  %7.1f s  short-term %s LUFS\n", t, s; next_t += every }
    }' next_t=0 "$tmp/ebur128.log"
fi
"$build/tools/soundstat/soundstat" "$wav"
