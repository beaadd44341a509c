#!/usr/bin/env bash
# The Windows leg: cross-builds mcmerge.exe, mcmerge-report.exe and the tests
# with mingw-w64, runs the tests under Wine, then packs the .zip, unpacks it and
# runs the programs from it. No display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
# wine64 alone has no /usr/bin/wine; groff renders the manual for the .zip;
# googletest is the source that the cross build compiles GoogleTest from.
scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine64 wine groff-base googletest

build=build/windows
jobs=$(nproc)
export WINEPREFIX="$PWD/$build/wine-prefix"  # never the user's ~/.wine
export WINEDEBUG=-all
# No debugger (a crashing program would exit 0), no install prompts for .NET
# or the browser engine, no menu files written under $HOME.
export WINEDLLOVERRIDES="winedbg.exe,mscoree,mshtml,winemenubuilder.exe=d"

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null

# One persistent server, with the prefix booted once while the build runs:
# otherwise Wine's background services hold each test's output pipe and every
# test waits about 3 s for them.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 &
booting=$!

cmake --build "$build" -j "$jobs"
wait "$booting"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

rm -f "$build"/mcmerge-*-windows-x64.zip
(cd "$build" && cpack -G ZIP >/dev/null)
unpacked="$build/zip-check"
rm -rf "$unpacked"
mkdir -p "$unpacked"
packages=("$PWD/$build"/mcmerge-*-windows-x64.zip)
(cd "$unpacked" && cmake -E tar xf "${packages[0]}")
folder=("$unpacked"/mcmerge-*-windows-x64)
for file in mcmerge.exe mcmerge-report.exe MANUAL.txt MANUAL-REPORT.txt README.txt; do
  [ -f "${folder[0]}/$file" ] || { echo "the .zip has no $file" >&2; exit 1; }
done
scripts/check-installed-tool.sh wine "${folder[0]}/mcmerge.exe"
scripts/check-installed-report.sh wine "${folder[0]}/mcmerge-report.exe"
