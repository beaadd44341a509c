#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, and nothing when
# it is all there already.
set -euo pipefail

# clang and its runtime libraries build the fuzz targets; python3 and strace
# run the durability trace check.
packages=(cmake g++ make libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev python3 strace "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
