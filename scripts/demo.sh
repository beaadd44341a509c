#!/usr/bin/env bash
# Builds mcmerge and runs it on a fresh copy of the bundled sample data, so the
# checkout stays untouched, then shows the summary files it wrote and the
# report an operator reads of them, with its page.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" --target mcmerge mcmerge-report

work=$(mktemp -d "${TMPDIR:-/tmp}/mcmerge-demo.XXXXXX")
cp -R examples/input "$work/input"
cp -R examples/merge "$work/merge"
build/demo/mcmerge "$work/input" "$work/merge" "$work/backup/TIMESTAMP"

echo "Summary files in $work/merge:"
for summary in "$work"/merge/?_???000.mc; do
  printf '%s: %s\n' "$(basename "$summary")" "$(tr -d '\r' < "$summary")"
done

echo
# The sample data has one over-dried run below 8 %, and one wet run.
build/demo/mcmerge-report --dry-limit 8 --html "$work/kilns.html" "$work/merge"
echo "Open $work/kilns.html in a browser for the charts."
