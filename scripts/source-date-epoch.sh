#!/usr/bin/env bash
# Prints the time that a build of this checkout states as its own (the
# programs' "Built" line, the times of the files in the .deb), in seconds since
# the epoch, for SOURCE_DATE_EPOCH: the time of the last commit, so that two
# builds of one commit give the same bytes. A copy without git history (a
# source tarball) takes the time of the newest entry of the Debian changelog,
# as Debian's own package builds do; that changes only with a release, so
# builds of such a copy still agree with each other.
set -euo pipefail
cd "$(dirname "$0")/.."
# Asked only of a checkout whose top is here: an unpacked tarball inside some
# other repository must not take that repository's last commit.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] &&
   epoch=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  echo "$epoch"
else
  dpkg-parsechangelog -l packaging/debian/changelog -S Timestamp
fi
