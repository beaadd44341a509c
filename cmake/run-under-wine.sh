#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, for CTest and test
# discovery. Now and then Wine's own Linux loader fails an assertion of the C
# library while the process exits ("Inconsistency detected by ld.so:
# dl-fini.c: ... _dl_fini: Assertion ... failed!"), after the program has
# done all its work and reported: the exit status is then Wine's, not the
# program's. Only then is the program run once more, so that its own outcome
# counts. The same goes for a program that fails before it has printed a
# single byte: every program run here prints its first line as soon as its
# main begins (GoogleTest's "Running main() from ..."), so Wine failed to
# start it, now and then, with every one of Wine's debug channels off and so
# without a word. A program that cannot start fails the second time as well.
# Any other failure stands as it is.
set -uo pipefail
stdout=$(mktemp)
stderr=$(mktemp)
trap 'rm -f "$stdout" "$stderr"' EXIT

run() {
  wine "$@" >"$stdout" 2>"$stderr"
  status=$?
  cat "$stdout"
  cat "$stderr" >&2
}

run "$@"
if [ "$status" -ne 0 ] && grep -q 'Inconsistency detected by ld.so: dl-fini.c' "$stderr"; then
  echo "run-under-wine: Wine's loader failed as the process ended (status $status); running it again" >&2
  run "$@"
elif [ "$status" -ne 0 ] && [ ! -s "$stdout" ] && [ ! -s "$stderr" ]; then
  echo "run-under-wine: the program ended with status $status before printing anything, so Wine never started it; running it again" >&2
  run "$@"
fi
exit "$status"
