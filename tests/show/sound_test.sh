#!/bin/sh
# The whole show's sound, from its own recording (--wav): mastered to its targets and never cut.
#   - integrated loudness -14 +-1 LUFS, true peak at most -1 dBTP, no clipped sample, a
#     loudness range above 4.7 LU (breakdowns quieter than drops);
#   - L/R correlation at most 0.9 over the whole show and never negative over any second;
#   - at every stop into silence and at the end: no step above 1% of full scale into the
#     silence or in the last millisecond before it.
# usage: sound_test.sh SOURCE_DIR BUILD_DIR   (skips, status 77, without ffmpeg)
set -eu
src=$1 build=$2
command -v ffmpeg >/dev/null || { echo "sound_test: no ffmpeg, skipped"; exit 77; }
report=$("$src/scripts/sound-report.sh" --build "$build")
echo "$report"
echo "$report" | awk '
  function bad(why) { print "sound_test: " why; failed = 1 }
  /^integrated/ {
    seen++
    if ($2 < -15 || $2 > -13) bad("integrated loudness " $2 " LUFS, not -14 +-1")
    if ($6 <= 4.7) bad("loudness range " $6 " LU, not above 4.7")
    if ($10 > -1.0) bad("true peak " $10 " dBTP, above -1")
  }
  /^sample peak/ { seen++; if ($NF != 0) bad($NF " clipped samples") }
  /^L\/R correlation/ {
    seen++
    c = $3; sub(";", "", c)
    if (c > 0.9) bad("L/R correlation " c ", above 0.9")
    if ($9 != "none" && $9 < 0) bad("L/R correlation " $9 " over one second, below 0")
  }
  / step into silence / {
    stops++
    into = $0; sub(/.*step into silence /, "", into); sub(/,.*/, "", into)
    last = $0; sub(/.*last 1 ms /, "", last); sub(/,.*/, "", last)
    if (into > 0.01 || last > 0.01) bad("a stop steps by more than 1% of full scale: " $0)
  }
  END {
    if (seen != 3 || stops < 2) bad("the report is incomplete (" seen " figures, " stops " stops)")
    exit failed
  }'
