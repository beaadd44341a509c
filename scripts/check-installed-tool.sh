#!/usr/bin/env bash
# Runs an installed mcmerge, given as the command that starts it (for example
# "mcmerge", or "wine .../mcmerge.exe"), on a scratch copy of one kiln run and
# checks what an operator would look at: the status, the report, the moved
# file, its backup and the summary file, byte for byte.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command-that-starts-mcmerge..." >&2; exit 2; }

tool="$*"
work=$(mktemp -d "${TMPDIR:-/tmp}/mcmerge-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
data=$'board values\r\n10.5,12.25,30\r\n'
printf '%s' "$data" > "$work/data"
cp "$work/data" "$work/in/3_045012.mc"

fail() { echo "installed mcmerge ($tool): $1" >&2; echo "--- its output:" >&2; cat "$work/output" >&2; exit 1; }

status=0
"$@" "$work/in" "$work/merge/YEAR" "$work/backup" > "$work/output" || status=$?
tr -d '\r' < "$work/output" > "$work/output.lf"
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
grep -qx 'Veldor Moisture Meter Merge' "$work/output.lf" || fail "no banner"
grep -qx -- '-> boards=3, avg=17.5833, sd=8.80893' "$work/output.lf" || fail "no result line for the kiln run"
grep -qx 'Number of .mc files moved from input to merge dir .... 1' "$work/output.lf" || fail "report does not count the move"
grep -qx 'Done!' "$work/output.lf" || fail "no Done! line"

years=("$work"/merge/*)
[ ${#years[@]} -eq 1 ] && [[ "${years[0]##*/}" =~ ^[0-9]{4}$ ]] || fail "YEAR did not become one year directory"
merge=${years[0]}
[ -z "$(ls -A "$work/in")" ] || fail "the input directory is not empty"
cmp -s "$work/data" "$merge/3_045012.mc" || fail "the moved data file differs"
cmp -s "$work/data" "$work/backup/3_045012.mc" || fail "the backup differs"
printf '3,0000,0000,0001,0000,0001,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0000,0001,000,000,8.808928,17.583334,52.750000,1160.312500\r\n' > "$work/expected-summary"
cmp -s "$work/expected-summary" "$merge/3_045000.mc" || fail "the summary file differs"
echo "installed mcmerge ($tool): ok"
