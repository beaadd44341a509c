#!/usr/bin/env bash
# Runs an installed mcmerge-report, given as the command that starts it (for
# example "mcmerge-report", or "wine .../mcmerge-report.exe"), on a scratch
# merge directory of one kiln run as mcmerge leaves it, and checks what an
# operator would look at: the version line, the table, the verification, the
# CSV file, and that the merge directory is left as it was.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command-that-starts-mcmerge-report..." >&2; exit 2; }

tool="$*"
work=$(mktemp -d "${TMPDIR:-/tmp}/mcmerge-report-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/merge"
printf 'board values\r\n10.5,12.25,30\r\n' > "$work/merge/3_045012.mc"
printf '3,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,000,000,8.808928,17.583334,52.750000,1160.312500\r\n' > "$work/merge/3_045000.mc"
(cd "$work/merge" && ls -l --time-style=full-iso && cat ./*) > "$work/merge-before"

fail() { echo "installed mcmerge-report ($tool): $1" >&2; echo "--- its output:" >&2; cat "$work/output" >&2; exit 1; }
# Windows programs end console lines in CR LF.
run() {
  local status=0
  "$@" > "$work/output.raw" || status=$?
  tr -d '\r' < "$work/output.raw" > "$work/output"
  return $status
}
has_line() { LC_ALL=C grep -qxF -- "$1" "$work/output"; }

run "$@" --version || fail "--version ended with status $?"
LC_ALL=C grep -qE '^mcmerge-report [0-9]+\.[0-9]+\.[0-9]+ \(built [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\)$' \
  "$work/output" || fail "no version line"

run "$@" --verify --csv "$work/report.csv" "$work/merge" || fail "the verification ended with status $?, expected 0"
has_line 'kiln  run  boards  average %  std dev %  wet ≥19 %  histogram' || fail "no table header"
has_line '   3  045       3      17.58       8.81       33.3  |  █ █           █|  WET' || fail "no row for the kiln run"
has_line 'Checked 1 summary against 1 data file (3 board values): 1 agrees, 0 differ, 0 missing, 0 cannot be read' ||
  fail "no verification count line"
LC_ALL=C grep -q $'^3,45,3_045000.mc,3,17.583334,8.808928,19,1,33.33,0,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,1,52.750000,1160.312500,,wet\r$' \
  "$work/report.csv" || fail "the CSV file lacks the kiln run's record"
(cd "$work/merge" && ls -l --time-style=full-iso && cat ./*) > "$work/merge-after"
cmp -s "$work/merge-before" "$work/merge-after" || fail "the merge directory changed"
echo "installed mcmerge-report ($tool): ok"
