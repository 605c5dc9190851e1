#!/usr/bin/env bash
# ./run.sh --web on a port it cannot have: one line naming the port and why, before anything is
# built, and no traceback.
#   runweb_test.sh RUN.SH
set -u
runsh=$1
. "$(dirname "$0")/../check.sh"
python3 -c 'import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True); time.sleep(60)' >"${TMPDIR:-/tmp}/runweb.$$" &
holder=$!
trap 'kill $holder 2>/dev/null; rm -f "${TMPDIR:-/tmp}/runweb.$$"' EXIT
for _ in $(seq 50); do [ -s "${TMPDIR:-/tmp}/runweb.$$" ] && break; sleep 0.1; done
port=$(cat "${TMPDIR:-/tmp}/runweb.$$")
err=$(QUILLIMAR_WEB_PORT=$port timeout 20 "$runsh" --web 2>&1); rc=$?
check "a port in use: status 1 (got $rc)" '[ $rc -eq 1 ]'
check "a port in use: one line naming it ($err)" '[ "$err" = "quillimar: cannot serve on 127.0.0.1:$port: Address already in use (set QUILLIMAR_WEB_PORT to another port)" ]'
err=$(QUILLIMAR_WEB_PORT=http timeout 20 "$runsh" --web 2>&1); rc=$?
check "not a port: status 2 (got $rc)" '[ $rc -eq 2 ] && [[ "$err" == *"is not a port number"* ]]'
exit $fail
