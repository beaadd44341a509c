#!/usr/bin/env bash
# Fails when code of src/ includes a header its layer may not use: one that
# points up, or sideways between the two programs' work. The table below is
# every allowed edge; ARCHITECTURE.md shows the same table.
set -euo pipefail
cd "$(dirname "$0")/.."

# layer: what its code may include besides its own folder (a folder, or one header)
allowed() {
  case $1 in
    fs) echo "" ;;
    data) echo "fs/path_text.h" ;;  # pure, but speaks of paths in their text
    core) echo "data/ fs/" ;;
    merge) echo "core/ data/ fs/" ;;
    report) echo "core/ data/ fs/" ;;
    cli) echo "merge/ report/ core/ data/ fs/" ;;
    *) return 1 ;;
  esac
}

may_include() {  # layer, included header
  local prefix
  [[ $2 == "$1/"* ]] && return 0
  for prefix in $(allowed "$1"); do
    [[ $2 == "$prefix"* ]] && return 0
  done
  return 1
}

status=0
for file in src/*/*; do
  layer=$(basename "$(dirname "$file")")
  if ! allowed "$layer" >/dev/null; then
    echo "$file: src/$layer is no known layer; name it in scripts/check-layers.sh and ARCHITECTURE.md"
    status=1
    continue
  fi
  while IFS= read -r included; do
    if ! may_include "$layer" "$included"; then
      echo "$file includes \"$included\": $layer/ may include only $layer/ $(allowed "$layer")"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
[ $status -eq 0 ] && echo "every include follows an allowed edge: fs <- data <- core <- merge and report <- cli"
exit $status
