#!/bin/sh
# usage: systemd.sh SKERROW SOURCE_DIR
# Checks the skerrow@.service and skerrow@.timer examples with systemd-analyze verify, and the
# service again with the guide's replacement command as a drop-in, then runs
# the service's command as systemd would for an instance "app" whose environment file names a
# log, with the built skerrow first on PATH and /var/lib/skerrow and /var/log/skerrow moved into
# a fresh directory: after the guide's initialising run, each run appends what is new to
# /var/log/skerrow/app.log and prints nothing, and a failing run fails the service with
# skerrow's status, its ERROR line on standard error (the journal), not in the output file.
# The offset file is the one every recipe names: "offset" and the log's path with each / as .,
# and the manual page gives the guide's lines for the instance.
set -eu
skerrow=$1 source=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "systemd: $*" >&2; exit 1; }

# verify wants the command to exist and the manual page of Documentation= to be found.
mkdir "$tmp/units" "$tmp/man" "$tmp/man/man1" "$tmp/log" "$tmp/state"
cp "$source/packaging/systemd/skerrow@.service" "$tmp/units/"
cp "$source/packaging/systemd/skerrow@.timer" "$tmp/units/"
cp "$source/man/skerrow.1" "$tmp/man/man1/"
MANPATH=$tmp/man systemd-analyze verify "$tmp/units/skerrow@app.service" \
  "$tmp/units/skerrow@app.timer" > "$tmp/verify" 2>&1 || fail "verify failed: $(cat "$tmp/verify")"
[ ! -s "$tmp/verify" ] || fail "verify warns: $(cat "$tmp/verify")"
mkdir "$tmp/units/skerrow@.service.d"
sed -n '/^    \[Service\]$/,/^    ExecStart=bash /s/^    //p' "$source/doc/guide.md" \
  > "$tmp/units/skerrow@.service.d/pipe.conf"
grep -q '^ExecStart=bash .* | mail ' "$tmp/units/skerrow@.service.d/pipe.conf" ||
  fail "the guide has no replacement command"
MANPATH=$tmp/man systemd-analyze verify "$tmp/units/skerrow@app.service" > "$tmp/verify" 2>&1 ||
  fail "verify failed with the drop-in: $(cat "$tmp/verify")"
[ ! -s "$tmp/verify" ] || fail "verify warns with the drop-in: $(cat "$tmp/verify")"
rm -r "$tmp/units/skerrow@.service.d"

# The environment file names the log, which the shell takes from the environment; %i is what
# systemd puts in the command.
grep -qx 'EnvironmentFile=/etc/skerrow/%i.conf' "$tmp/units/skerrow@.service" ||
  fail "the log is not named by /etc/skerrow/%i.conf"
grep -qx 'StateDirectory=skerrow' "$tmp/units/skerrow@.service" || fail "no StateDirectory=skerrow"
grep -qx 'LogsDirectory=skerrow' "$tmp/units/skerrow@.service" || fail "no LogsDirectory=skerrow"
grep -q '^StandardOutput=' "$tmp/units/skerrow@.service" && fail "StandardOutput= is set"
grep -q '^ExecStart=.* -a ' "$tmp/units/skerrow@.service" || fail "the service runs skerrow without -a"
command=$(sed -n 's/^ExecStart=//p' "$tmp/units/skerrow@.service" |
  sed -e "s|/var/lib/skerrow/|$tmp/state/|g" -e "s|/var/log/skerrow/|$tmp/output/|g" -e 's|%i|app|g')
mkdir "$tmp/output"
PATH=$(dirname "$skerrow"):$PATH LOG=$tmp/log/app.log
export PATH LOG
named=offset$(echo "$LOG" | tr / .)

# run EXPECTED: one start of skerrow@app.service; it must add EXPECTED to the output file, print
# nothing and write nothing on stderr.
run() {
  cp "$tmp/output/app.log" "$tmp/before"
  sh -c "$command" > "$tmp/out" 2> "$tmp/err" || fail "the command failed: $(cat "$tmp/err")"
  { cat "$tmp/before"; printf '%s' "$1"; } | cmp -s - "$tmp/output/app.log" ||
    fail "appended something else than '$1': $(cat "$tmp/output/app.log")"
  [ ! -s "$tmp/out" ] || fail "printed: $(cat "$tmp/out")"
  [ ! -s "$tmp/err" ] || fail "wrote to standard error: $(cat "$tmp/err")"
}
printf 'app 0\n' > "$tmp/log/app.log"
# The guide's initialising run for a new instance.
init=$(sed -n 's/^    \(.*skerrow -s .*\) # once$/\1/p' "$source/doc/guide.md")
[ -n "$init" ] || fail "the guide does not initialise a new instance with skerrow -s"
sh -c "$(printf '%s' "$init" | sed -e "s|/var/lib/skerrow|$tmp/state|g" -e "s|/var/log/app.log|$LOG|g" \
  -e "s|offset\.var\.log\.app\.log|$named|g")" || fail "the initialising run failed"
: > "$tmp/output/app.log"
printf 'app 1\n' >> "$tmp/log/app.log"
run 'app 1
'
printf 'app 2\n' >> "$tmp/log/app.log"
run 'app 2
'
run ''
[ "$(ls "$tmp/state")" = "$named" ] || fail "the offset file is not /var/lib/skerrow/offset and the log's path"
mv "$tmp/log/app.log" "$tmp/log/gone"
status=0
sh -c "$command" > "$tmp/out" 2> "$tmp/err" || status=$?
[ "$status" = 72 ] || fail "a run on a missing log ended with $status, not skerrow's 72"
grep -q '^ERROR 390 ' "$tmp/err" || fail "no ERROR 390 on standard error: $(cat "$tmp/err")"
[ "$(cat "$tmp/output/app.log")" = 'app 1
app 2' ] || fail "the failing run changed the output file"
# The manual page's lines for an instance are the guide's.
sed -n '/^    cp .*skerrow@/,/^    systemctl daemon-reload/p' "$source/doc/guide.md" |
  sed -e 's/^    //' -e 's/ # once$//' > "$tmp/lines"
[ "$(wc -l < "$tmp/lines")" = 4 ] || fail "the guide has not four lines for an instance"
sed 's/\\-/-/g' "$source/man/skerrow.1" > "$tmp/page"
while IFS= read -r line; do
  grep -qxF -- "$line" "$tmp/page" || fail "the manual page lacks the guide's line: $line"
done < "$tmp/lines"
echo "systemd: both units verify; the service appends what is new to its file and fails with skerrow"
