#!/usr/bin/env bash
# The archive the build made holds exactly the members stored in members.sha256, byte for byte
# once decoded: reworking the content builder must not change what it writes.
#   members_test.sh CFL ARCHIVE STORED            check
#   members_test.sh CFL ARCHIVE STORED --update   store the archive's digests after a deliberate change
set -euo pipefail
cfl=$1 archive=$2 stored=$3
now=$(mktemp)
trap 'rm -f "$now"' EXIT
if ! "$cfl" list --sha256 "$archive" >"$now"; then
  echo "members_test: cannot read $archive" >&2
  exit 1
fi
if [[ ${4:-} == --update ]]; then
  cp "$now" "$stored"
  echo "members_test: stored $(wc -l <"$stored") digests in $stored"
  exit 0
fi
if ! diff -q "$stored" "$now" >/dev/null; then
  echo "members_test: the archive's members differ from $stored:" >&2
  # A changed member appears twice (old and new digest), a new or lost one once.
  diff "$stored" "$now" | sed -n 's/^\([<>]\) [0-9a-f]*  /\1 /p' >&2 || true
  echo "(after a deliberate change of the content: $0 $* --update)" >&2
  exit 1
fi
echo "members_test: $(wc -l <"$now") members as stored"
