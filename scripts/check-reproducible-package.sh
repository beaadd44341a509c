#!/usr/bin/env bash
# Builds the programs and the .deb twice, from two copies of this checkout at
# different paths, and checks that both builds give the same bytes: what
# Debian asks of a package, so that anyone can rebuild it and compare. Both
# take SOURCE_DATE_EPOCH from the last commit (scripts/source-date-epoch.sh).
# The two builds stay in build/reproducible for a look when they differ.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh dpkg-dev file
SOURCE_DATE_EPOCH=$(scripts/source-date-epoch.sh)
export SOURCE_DATE_EPOCH
jobs=${JOBS:-2}

fail() { echo "reproducible package: $1" >&2; exit 1; }
top=build/reproducible
rm -rf "$top"
# The second copy's path is longer too, so that a path in a binary shows as a
# difference wherever it is.
copies=("$top/a" "$top/second-copy")
# Both copies first, so that both are of the same state of the checkout.
for copy in "${copies[@]}"; do
  mkdir -p "$copy/source"
  tar -C . --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy/source" -xf -
done
for copy in "${copies[@]}"; do
  cmake -S "$copy/source" -B "$copy/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$copy/build" -j "$jobs" >/dev/null
  (cd "$copy/build" && cpack -G DEB >/dev/null)
done

first=${copies[0]}/build
second=${copies[1]}/build
for program in mcmerge mcmerge-report; do
  cmp "$first/$program" "$second/$program" || fail "two builds of $program differ"
done
packages=("$first"/mcmerge_*.deb)
package=${packages[0]##*/}
cmp "$first/$package" "$second/$package" || fail "two builds of $package differ"

# The time the programs state is the commit's, not the build's.
built=$(LC_ALL=C TZ=UTC0 date -d "@$SOURCE_DATE_EPOCH" '+%b %e %Y %H:%M:%S')
version=$("$first/mcmerge" --version)
[ "$version" = "mcmerge $(sed -n 's/^project(mcmerge VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt) (built $built)" ] ||
  fail "the version line \"$version\" does not show the last commit's time, $built"
echo "reproducible package: two builds give the same $package and programs"
