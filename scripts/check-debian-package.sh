#!/usr/bin/env bash
# Builds the .deb from a release build tree, installs it into this system with
# dpkg (meant for CI's own machine), checks that the programs and their manual
# pages are where an operator looks for them, runs the installed programs on
# scratch directories, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
# dpkg-shlibdeps fills in the package's dependencies, and CPack calls file to
# find the binaries it must look at; groff checks the manual.
scripts/install-deps.sh dpkg-dev file groff-base

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
rm -f "$build"/mcmerge_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build"/mcmerge_*.deb)
$sudo dpkg -i "${packages[0]}" >/dev/null
trap '$sudo dpkg -r mcmerge >/dev/null' EXIT

for program in mcmerge mcmerge-report; do
  [ "$(command -v $program)" = /usr/bin/$program ] || { echo "the package did not put $program on the PATH" >&2; exit 1; }
  manual=/usr/share/man/man1/$program.1
  dpkg -L mcmerge | grep -qx "$manual" || { echo "the package has no manual page $manual" >&2; exit 1; }
  warnings=$(groff -man -ww -z "$manual" 2>&1)
  [ -z "$warnings" ] || { echo "the manual page $manual does not render cleanly:" >&2; echo "$warnings" >&2; exit 1; }
done
scripts/check-installed-tool.sh mcmerge
scripts/check-installed-report.sh mcmerge-report
