#!/usr/bin/env bash
# The command line: --version, --help, bad options (among them the capture's options without
# --capture, a container that cannot hold what the capture makes, an odd size that only the exact
# copy takes, a sound file beside a capture or a --start), and a headless start in an empty folder.
set -u
bin=$1
. "$(dirname "$0")/../check.sh"

out=$("$bin" --version); rc=$?
check "--version exits 0" '[ $rc -eq 0 ]'
check "--version names the program" '[[ "$out" == quillimar\ 2.0* ]]'

out=$("$bin" --help); rc=$?
check "--help exits 0" '[ $rc -eq 0 ]'
check "--help prints usage" '[[ "$out" == usage:* ]]'
for part in lights waves planet translucent mirror scene tunnel credits; do
  check "--help names the part $part" 'grep -A2 -- "--part NAME" <<<"$out" | grep -qw "$part"'
done

for bad in "--bogus" "--seed" "--seed x" "--seed -1" "--seed 4294967296" "plain" "--mode 640x199" \
           "--keys" "--keys 5:" "--keys x:escape" "--keys 100:f1" "--fps 0" "--size 1600x1000" "--size 4x3" "--data" \
           "--part" "--part Tunnel" "--part picture" \
           "--lossless" "--quiet" "--fps 30" "--size 800x600" "--capture x.mp4 --lossless" "--capture x.webm" \
           "--capture x.mkv --size 324x243" "--wav" "--wav s.wav --capture x.mkv" "--start 10 --wav s.wav"; do
  err=$("$bin" $bad 2>&1 >/dev/null); rc=$?
  check "'$bad' exits 2" '[ $rc -eq 2 ]'
  check "'$bad' prints one error line and the usage" '[[ "$err" == quillimar:* && "$(sed -n 2p <<<"$err")" == usage:* ]]'
done

empty=$(mktemp -d)
out=$(cd "$empty" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$bin" --headless --seed 1 --data none.dat); rc=$?
check "headless run starts with the banner" '[[ "$out" == $'"'"'\n "Quillimar" (project codename "Mirelle") version release 2.0\n built on '"'"'* ]]'
echo "$out" | grep -Eq '^ built on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}$' || { echo "FAIL: build date format"; fail=1; }
check "a missing archive ends with status 1" '[ $rc -eq 1 ]'
check "and says so" '[[ "$out" == *"Couldn'"'"'t open data file '"'"'none.dat'"'"'!"* ]]'
rmdir "$empty"
exit $fail
