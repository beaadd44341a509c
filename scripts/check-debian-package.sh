#!/usr/bin/env bash
# Builds the .deb from a release build tree and checks it as Debian and an
# operator would: lintian finds no error or warning and the programs are
# hardened; the manual pages are compressed, render cleanly and are the pages
# in doc/; the systemd service and timer in the examples are valid and the
# service rates below 5 in systemd's security analysis; the crontab line leaves
# no log when flock skips a start, names each log by the UTC second and deletes
# old logs and a killed run's old backup temporaries; and the packaged programs
# run on scratch directories.
#
# The package is unpacked into a scratch root, never installed: an mcmerge
# the user installed stays exactly as it was, and no root is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
# dpkg-shlibdeps fills in the package's dependencies, and CPack calls file to
# find the binaries it must look at; groff checks the manual, systemd-analyze
# the examples, strace which calls a run makes, flock (util-linux) runs the
# crontab line.
scripts/install-deps.sh dpkg-dev file groff-base lintian systemd util-linux strace

rm -f "$build"/mcmerge_*.deb
# The files in the package carry the last commit's time, as the programs' build
# time does when the build had the same SOURCE_DATE_EPOCH (scripts/test.sh).
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(scripts/source-date-epoch.sh)}
export SOURCE_DATE_EPOCH
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build"/mcmerge_*.deb)
package=${packages[0]}

root=$(mktemp -d "${TMPDIR:-/tmp}/mcmerge-package.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "debian package $package: $1" >&2; exit 1; }

# Infos do not fail the check: lintian's spelling list flags "occured", which
# is in the programs' error lines, whose text operators' tools depend on.
# lintian's note about running as root is no finding.
lintian --fail-on error,warning "$package" 2> >(grep -v '^running with root privileges' >&2) ||
  fail "lintian reports the errors or warnings above"
hardening=$(lintian --display-info --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie \
  "$package" 2>/dev/null)
[ -z "$hardening" ] || fail "the programs lack hardening:"$'\n'"$hardening"

dpkg-deb -x "$package" "$root"
for program in mcmerge mcmerge-report; do
  [ -x "$root/usr/bin/$program" ] || fail "no /usr/bin/$program"
  manual=$root/usr/share/man/man1/$program.1.gz
  [ -f "$manual" ] || fail "no manual page /usr/share/man/man1/$program.1.gz"
  zcat "$manual" | cmp -s - "doc/$program.1" || fail "the manual page of $program is not doc/$program.1"
  warnings=$(zcat "$manual" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "the manual page of $program does not render cleanly:"$'\n'"$warnings"
done

examples=$root/usr/share/doc/mcmerge/examples
for example in mcmerge.service mcmerge.timer mcmerge.crontab; do
  [ -f "$examples/$example" ] || fail "no /usr/share/doc/mcmerge/examples/$example"
  # README.md shows each example whole, so what an operator copies from it is what is shipped.
  while IFS= read -r line; do
    [ -z "$line" ] || grep -qxF -- "$line" README.md || fail "README.md lacks this line of $example: $line"
  done < "$examples/$example"
done

# The service as it would run this package's program; systemd-analyze only
# warns about a bad key, so any word from it fails the check.
units=$root/units
mkdir "$units"
sed "s|/usr/bin/mcmerge|$root/usr/bin/mcmerge|" "$examples/mcmerge.service" > "$units/mcmerge.service"
cp "$examples/mcmerge.timer" "$units/"
said=$(MANPATH=$root/usr/share/man systemd-analyze verify "$units/mcmerge.service" "$units/mcmerge.timer" 2>&1) ||
  fail "systemd-analyze verify fails on the examples:"$'\n'"$said"
[ -z "$said" ] || fail "systemd-analyze verify warns about the examples:"$'\n'"$said"
# The threshold is the exposure level times ten: above 4.9 fails.
systemd-analyze security --offline=yes --threshold=49 "$units/mcmerge.service" > "$root/security" 2>&1 ||
  fail "the example service rates 5 or worse: $(tail -n 1 "$root/security")"

# The service's system call filter lets a whole run through: every call a run
# with backups makes is in a group the filter allows and in none it denies.
calls_in() {
  systemd-analyze syscall-filter "$@" | awk 'NR > 1 && $1 !~ /^#/ { print $1 }' | while read -r name; do
    case $name in @*) calls_in "$name" ;; *) echo "$name" ;; esac
  done
}
filter=$(sed -n 's/^SystemCallFilter=//p' "$examples/mcmerge.service")
allowed_groups=$(grep -v '^~' <<< "$filter" || true)
denied_groups=$(grep '^~' <<< "$filter" | tr -d '~' || true)
[ -n "$allowed_groups" ] || fail "the example service has no SystemCallFilter= that allows calls"
# Each line of the filter names one or more groups or calls, split on blanks.
# shellcheck disable=SC2086
calls_in $allowed_groups | sort -u > "$root/allowed"
: > "$root/denied"
# shellcheck disable=SC2086
[ -z "$denied_groups" ] || calls_in $denied_groups | sort -u > "$root/denied"
mkdir -p "$root/traced/in" "$root/traced/merge"
printf 'board values\r\n10.5,12.25,30\r\n' > "$root/traced/in/3_045012.mc"
printf 'board values\r\n11\r\n' > "$root/traced/merge/3_045001.mc"
strace -f -qq -o "$root/trace" "$root/usr/bin/mcmerge" "$root/traced/in" "$root/traced/merge" \
  "$root/traced/backup/TIMESTAMP" > /dev/null || fail "the traced run ended with status $?"
sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "$root/trace" | sort -u > "$root/called"
[ -s "$root/called" ] || fail "no system call found in the trace of a run"
refused=$(comm -23 "$root/called" "$root/allowed"; comm -12 "$root/called" "$root/denied")
[ -z "$refused" ] || fail "the example service's SystemCallFilter= refuses calls a run makes: $(tr '\n' ' ' <<< "$refused")"

# The crontab line as cron's shell gets it (\% is %), on scratch directories.
kiln=$root/kiln
mkdir -p "$kiln/srv/in" "$kiln/log"
printf 'board values\r\n10.5,12.25,30\r\n' > "$kiln/srv/in/3_045012.mc"
cron_command=$(grep -v '^#' "$examples/mcmerge.crontab" | cut -d ' ' -f 6- | sed -e 's|\\%|%|g' \
  -e "s|/usr/bin/mcmerge|$root/usr/bin/mcmerge|" -e "s|/srv/kiln|$kiln/srv|g" -e "s|/var/log/mcmerge|$kiln/log|g" \
  -e "s|/run/lock/mcmerge.lock|$kiln/lock|")
# A start while another run holds the lock is skipped and leaves no log.
status=0
flock "$kiln/lock" sh -c "$cron_command" || status=$?
[ "$status" -eq 1 ] || fail "the crontab line, started while a run holds the lock, ended with status $status, not 1"
[ -z "$(ls -A "$kiln/log")" ] || fail "the crontab line left a log of a skipped start: $(ls "$kiln/log")"
# Logs older than 90 days go and younger ones stay; so do temporary files that
# a killed run left in an earlier backup directory, after an hour.
printf 'an old run\n' > "$kiln/log/old.log"
touch -d '91 days ago' "$kiln/log/old.log"
printf 'a recent run\n' > "$kiln/log/recent.log"
touch -d '89 days ago' "$kiln/log/recent.log"
earlier=$kiln/srv/backup/2026-01-01-00-00
mkdir -p "$earlier"
printf 'board values\r\n11\r\n' > "$earlier/.mcmerge-10-1-3_045001.mc.tmp"
touch -d '90 minutes ago' "$earlier/.mcmerge-10-1-3_045001.mc.tmp"
printf 'board values\r\n11\r\n' > "$earlier/.mcmerge-11-1-3_045002.mc.tmp"
sh -c "$cron_command" || fail "the crontab line's run ended with status $?"
[ ! -e "$kiln/log/old.log" ] || fail "the crontab line kept a log older than 90 days"
[ -e "$kiln/log/recent.log" ] || fail "the crontab line removed a log younger than 90 days"
[ ! -e "$earlier/.mcmerge-10-1-3_045001.mc.tmp" ] || fail "the crontab line kept a backup's temporary file over an hour old"
[ -e "$earlier/.mcmerge-11-1-3_045002.mc.tmp" ] || fail "the crontab line removed a backup's temporary file under an hour old"
# Named by the start in UTC to the second: no name repeats at the autumn clock change.
logs=("$kiln"/log/*Z.log)
if ! { [ ${#logs[@]} -eq 1 ] && [[ "${logs[0]##*/}" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{6}Z\.log$ ]] &&
       grep -qx 'Done!' "${logs[0]}"; }; then
  fail "the crontab line's run left no log YYYY-MM-DDThhmmssZ.log with Done!: $(ls "$kiln/log")"
fi

scripts/check-installed-tool.sh "$root/usr/bin/mcmerge"
scripts/check-installed-report.sh "$root/usr/bin/mcmerge-report"
echo "debian package $package: ok"
