# Sourced by the suite's shell tests: check WHAT CONDITION evaluates CONDITION and, when it is
# false, prints "FAIL: WHAT" and marks the run failed; a test ends with `exit $fail`.
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
