#!/usr/bin/env bash
# Builds and runs every test: once with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug), once with ThreadSanitizer (Debug), once as shipped (Release), whose
# system calls are then traced to check
# that every backup and summary is synced in time and whose .deb is checked with
# lintian and run from a scratch directory, never installed; then two more
# release builds of the programs alone, which must give the same bytes; then
# runs the fuzz targets for a short while (clang with libFuzzer, in a build of
# their own); last the Windows program, cross-built with mingw-w64 and tested
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# GoogleTest runs the unit and end-to-end tests; dpkg-dev's dpkg-buildflags
# hardens the release build, as the package check requires; clang and its
# runtime libraries build the fuzz targets; python3 and strace run the
# durability trace check; chromium renders the report page in the browser
# test. The demo needs none of it.
scripts/install-deps.sh libgtest-dev libgmock-dev dpkg-dev clang-14 libclang-rt-14-dev python3 strace chromium

jobs=$(nproc)
# Every build states the last commit's time as its own, as the package's does,
# so that the release build's programs are the ones two clean builds give.
SOURCE_DATE_EPOCH=$(scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
for config in debug-sanitize thread-sanitize release; do
  case $config in
    debug-sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DMCMERGE_SANITIZE=ON -DBUILD_TESTING=ON) ;;
    thread-sanitize) flags=(-DCMAKE_BUILD_TYPE=Debug -DMCMERGE_THREAD_SANITIZE=ON -DBUILD_TESTING=ON) ;;
    release) flags=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON) ;;
  esac
  echo "=== $config"
  cmake -S . -B "build/$config" "${flags[@]}" >/dev/null
  cmake --build "build/$config" -j "$jobs"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs"
done

echo "=== durability trace"
scripts/check-durability-trace.py build/release

echo "=== debian package"
scripts/check-debian-package.sh build/release

echo "=== reproducible package"
started=$SECONDS
scripts/check-reproducible-package.sh
echo "=== reproducible package took $((SECONDS - started)) s"

echo "=== fuzz"
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMCMERGE_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs"

echo "=== windows"
started=$SECONDS
scripts/test-windows.sh
echo "=== windows leg took $((SECONDS - started)) s"
