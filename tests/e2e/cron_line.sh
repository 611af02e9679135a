#!/bin/sh
# usage: cron_line.sh SKERROW README
# Runs the command of README.md's cron line as cron would (with sh), with /var/log and
# /var/lib/skerrow moved into a fresh directory and the built skerrow first on PATH: each run
# prints what is new in each log, in the order of the list, each line under its log's name, and
# nothing once nothing is new; a failing run is reported with its status and the others go on.
# The line must not rely on cron's PATH finding skerrow.
set -eu
skerrow=$1 readme=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "cron line: $*" >&2; exit 1; }

line=$(grep '^    \*/5 \* \* \* \* root ' "$readme") || fail "README.md has no cron line"
grep -q '^    PATH=/usr/local/bin:/usr/bin:/bin$' "$readme" || fail "README.md sets no PATH for the cron line"
command=$(printf '%s\n' "$line" | sed -e 's|^    \*/5 \* \* \* \* root ||' \
  -e "s|/var/log/|$tmp/log/|g" -e "s|/var/lib/skerrow|$tmp/state|g")
mkdir "$tmp/log" "$tmp/state"
PATH=$(dirname "$skerrow"):$PATH
export PATH

# run EXPECTED: one cron run; its standard output must be EXPECTED and its standard error empty.
run() {
  sh -c "$command" > "$tmp/out" 2> "$tmp/err" || fail "the command failed: $(cat "$tmp/err")"
  printf '%s' "$1" | cmp -s - "$tmp/out" || fail "printed '$(cat "$tmp/out")', not '$1'"
  [ ! -s "$tmp/err" ] || fail "wrote to standard error: $(cat "$tmp/err")"
}

printf 'sys 1\nsys 2\n' > "$tmp/log/syslog"
printf 'auth 1\n' > "$tmp/log/auth.log"
printf 'app 1\n' > "$tmp/log/app.log"
log=$tmp/log
run "$log/syslog: sys 1
$log/syslog: sys 2
$log/auth.log: auth 1
$log/app.log: app 1
"
printf 'app 2\n' >> "$tmp/log/app.log"
printf 'sys 3\nsys' >> "$tmp/log/syslog"
run "$log/syslog: sys 3
$log/app.log: app 2
"
run ''
printf ' 4\n' >> "$tmp/log/syslog"
rm "$tmp/log/auth.log"
run "$log/syslog: sys 4
$log/auth.log: ERROR 390 - File $log/auth.log cannot be read.
$log/auth.log: exit status 72
"
[ "$(ls "$tmp/state" | wc -l)" = 3 ] || fail "not one offset file per log in /var/lib/skerrow"
[ -z "$(ls "$tmp/log" | grep offset)" ] || fail "an offset file is in the log directory"
echo "cron line: three logs, four runs, each printing only what is new, in whole lines"
