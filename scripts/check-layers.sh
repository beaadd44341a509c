#!/usr/bin/env bash
# Fails when code includes a header from a folder above its own. The folders
# of src/ are layers, each using only those below it: fs <- data <- merge <- report <- cli.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
  case $1 in
    fs) echo 0 ;;
    data) echo 1 ;;
    merge) echo 2 ;;
    report) echo 3 ;;
    cli) echo 4 ;;
    *) echo "" ;;
  esac
}

status=0
for file in src/*/*; do
  layer=$(basename "$(dirname "$file")")
  own=$(rank "$layer")
  if [ -z "$own" ]; then
    echo "$file: src/$layer is no known layer; name it in scripts/check-layers.sh and ARCHITECTURE.md"
    status=1
    continue
  fi
  while IFS= read -r included; do
    target=$(rank "${included%%/*}")
    if [ -n "$target" ] && [ "$target" -gt "$own" ]; then
      echo "$file includes \"$included\": $layer/ may include only its own folder and those below it"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
[ $status -eq 0 ] && echo "every include points down: fs <- data <- merge <- report <- cli"
exit $status
