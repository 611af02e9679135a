#!/bin/sh
# usage: cron_line.sh SKERROW README GUIDE MAN_PAGE
# Runs the guide's loop that initialises the logs, then the command of its cron line for many
# logs as cron would (with sh), with /var/log and /var/lib/skerrow moved into a fresh directory
# and the built skerrow first on PATH: the loop prints nothing, and each run prints what is new in
# each log since, in the order of the list, each line under its log's name, and nothing once
# nothing is new; a log that does not exist (yet) is passed over in silence, one that cannot be
# read is reported with its status, and the others go on; a log rotated with compression twice
# between two runs loses nothing. The line must not rely on cron's PATH finding skerrow. Each log
# has one offset file, "offset" and its path with each / as ., and the manual page's test run and
# cron line for app.log, which are the README's, go on from it: they print only what is new, and
# the cron line is quiet for a missing log and fails with ERROR 390 for one that cannot be read.
set -eu
skerrow=$1 readme=$2 guide=$3 page=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "cron line: $*" >&2; exit 1; }

line=$(grep '^    \*/5 \* \* \* \* root for log in ' "$guide") || fail "the guide has no cron line for many logs"
for doc in "$readme" "$guide"; do
  grep -q '^    PATH=/usr/local/bin:/usr/bin:/bin$' "$doc" || fail "$doc sets no PATH for the cron line"
done
# An offset file named from a path under /var/log/ is named from the moved path.
dotted=offset$(echo "$tmp/log/" | tr / .)
paths() { sed -e "s|/var/log/|$tmp/log/|g" -e "s|/var/lib/skerrow|$tmp/state|g" -e "s|offset\.var\.log\.|$dotted|g"; }
command=$(printf '%s\n' "$line" | sed -e 's|^    \*/5 \* \* \* \* root ||' | paths)
init=$(sed -n 's/^    \(for log in .* skerrow -s .*; done\)$/\1/p' "$guide" | paths)
[ -n "$init" ] || fail "the guide does not initialise the logs with skerrow -s"
grep -q 'skerrow -a ' <<EOF || fail "the cron line runs skerrow without -a"
$command
EOF
mkdir "$tmp/log" "$tmp/state"
PATH=$(dirname "$skerrow"):$PATH
export PATH

# run EXPECTED: one cron run; its standard output must be EXPECTED and its standard error empty.
run() {
  sh -c "$command" > "$tmp/out" 2> "$tmp/err" || fail "the command failed: $(cat "$tmp/err")"
  printf '%s' "$1" | cmp -s - "$tmp/out" || fail "printed '$(cat "$tmp/out")', not '$1'"
  [ ! -s "$tmp/err" ] || fail "wrote to standard error: $(cat "$tmp/err")"
}

printf 'sys 0\n' > "$tmp/log/syslog"
printf 'auth 0\n' > "$tmp/log/auth.log"
printf 'app 0\n' > "$tmp/log/app.log"
sh -c "$init" > "$tmp/out" 2>&1 || fail "the initialising loop failed: $(cat "$tmp/out")"
[ ! -s "$tmp/out" ] || fail "the initialising loop printed: $(cat "$tmp/out")"
printf 'sys 1\nsys 2\n' >> "$tmp/log/syslog"
printf 'auth 1\n' >> "$tmp/log/auth.log"
printf 'app 1\n' >> "$tmp/log/app.log"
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
# A log that is not there (yet) is passed over in silence; one that cannot be read is reported.
run "$log/syslog: sys 4
"
mkdir "$tmp/log/auth.log"
# Two rotations with compression between two runs, as logrotate's compress leaves them.
printf 'app 3\n' >> "$tmp/log/app.log"
mv "$tmp/log/app.log" "$tmp/log/app.log.1" && gzip "$tmp/log/app.log.1"
printf 'app 4\n' > "$tmp/log/app.log"
mv "$tmp/log/app.log.1.gz" "$tmp/log/app.log.2.gz"
mv "$tmp/log/app.log" "$tmp/log/app.log.1" && gzip "$tmp/log/app.log.1"
printf 'app 5\n' > "$tmp/log/app.log"
run "$log/auth.log: ERROR 390 - File $log/auth.log cannot be read.
$log/auth.log: exit status 72
$log/app.log: app 3
$log/app.log: app 4
$log/app.log: app 5
"
[ -z "$(ls "$tmp/log" | grep offset)" ] || fail "an offset file is in the log directory"
# one_name_per_log: /var/lib/skerrow holds one offset file per log, named from its path.
one_name_per_log() {
  for name in syslog auth.log app.log; do echo "offset$(echo "$tmp/log/$name" | tr / .)"; done | sort > "$tmp/names"
  ls "$tmp/state" | diff "$tmp/names" - >&2 || fail "/var/lib/skerrow does not hold one offset file per log, named from its path"
}
one_name_per_log

# The manual page's lines for app.log, with its roff escapes undone; its cron line and its line
# that starts the log's offset file at its end are the README's.
man_line() {
  grep -e "^$1" "$page" | sed 's/\\-/-/g' | paths | grep . || fail "the manual page has no line '$1'"
}
readme_line() {
  sed -n "s|^    \\($1.*\\)|\\1|p" "$readme" | paths | grep . || fail "README.md has no line '$1'"
}
test_run=$(man_line 'skerrow \\-a \\-t ')
man_cron=$(man_line '\*/5 \* \* \* \* root ')
[ "$man_cron" = "$(readme_line '\*/5 \* \* \* \* root ')" ] || fail "README.md's cron line is not the manual page's"
[ "$(man_line 'skerrow \\-s \\-l ')" = "$(readme_line 'skerrow -s -l ')" ] ||
  fail "README.md's first run is not the manual page's"
man_cron=${man_cron#'*/5 * * * * root '}
printf 'app 6\n' >> "$tmp/log/app.log"
for command in "$test_run" "$man_cron"; do
  sh -c "$command" > "$tmp/out" 2> "$tmp/err" || fail "'$command' failed: $(cat "$tmp/err")"
  printf 'app 6\n' | cmp -s - "$tmp/out" || fail "'$command' printed '$(cat "$tmp/out")', not what is new"
done
run ''
one_name_per_log

# The one log's line from cron: quiet while the log is not there, ERROR 390 and cron's mail when it
# cannot be read, and the record left as it was either way.
cp "$tmp/state/$dotted"app.log "$tmp/record"
mv "$tmp/log/app.log" "$tmp/app.log"
status=0
sh -c "$man_cron" > "$tmp/out" 2> "$tmp/err" || status=$?
[ "$status" = 0 ] && [ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] ||
  fail "the cron line on a missing log ended with $status: $(cat "$tmp/out" "$tmp/err")"
mkdir "$tmp/log/app.log"
status=0
sh -c "$man_cron" > "$tmp/out" 2> "$tmp/err" || status=$?
[ "$status" = 72 ] || fail "the cron line on a directory ended with $status, not 72"
[ "$(cat "$tmp/err")" = "ERROR 390 - File $log/app.log cannot be read." ] ||
  fail "the cron line on a directory wrote '$(cat "$tmp/err")'"
[ ! -s "$tmp/out" ] || fail "the cron line on a directory printed: $(cat "$tmp/out")"
rmdir "$tmp/log/app.log" && mv "$tmp/app.log" "$tmp/log/app.log"
cmp -s "$tmp/record" "$tmp/state/$dotted"app.log || fail "a run that could not read the log changed its record"
printf 'app 7\n' >> "$tmp/log/app.log"
sh -c "$man_cron" > "$tmp/out" 2> "$tmp/err" || fail "'$man_cron' failed: $(cat "$tmp/err")"
printf 'app 7\n' | cmp -s - "$tmp/out" || fail "after the log came back the cron line printed '$(cat "$tmp/out")'"
echo "cron line: three logs, six runs, each printing only what is new, in whole lines, across two compressed rotations, quiet for a missing log; the README's and the manual page's lines go on from the same offset file"
