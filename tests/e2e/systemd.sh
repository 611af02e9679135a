#!/bin/sh
# usage: systemd.sh SKERROW SOURCE_DIR
# Checks the skerrow@.service and skerrow@.timer examples with systemd-analyze verify, and the
# service again with README.md's replacement command as a drop-in, then runs
# the service's command as systemd would for an instance "app" whose environment file names a
# log, with the built skerrow and /var/lib/skerrow moved into a fresh directory: each run prints
# what is new, and nothing once nothing is new.
set -eu
skerrow=$1 source=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "systemd: $*" >&2; exit 1; }

# verify wants the command to exist and the manual page of Documentation= to be found.
mkdir "$tmp/units" "$tmp/man" "$tmp/man/man1" "$tmp/log" "$tmp/state"
sed "s|^ExecStart=skerrow |ExecStart=$skerrow |" "$source/packaging/systemd/skerrow@.service" \
  > "$tmp/units/skerrow@.service"
cp "$source/packaging/systemd/skerrow@.timer" "$tmp/units/"
cp "$source/man/skerrow.1" "$tmp/man/man1/"
MANPATH=$tmp/man systemd-analyze verify "$tmp/units/skerrow@app.service" \
  "$tmp/units/skerrow@app.timer" > "$tmp/verify" 2>&1 || fail "verify failed: $(cat "$tmp/verify")"
[ ! -s "$tmp/verify" ] || fail "verify warns: $(cat "$tmp/verify")"
mkdir "$tmp/units/skerrow@.service.d"
sed -n '/^    \[Service\]$/,/^    ExecStart=bash /s/^    //p' "$source/README.md" \
  > "$tmp/units/skerrow@.service.d/pipe.conf"
grep -q '^ExecStart=bash .* | mail ' "$tmp/units/skerrow@.service.d/pipe.conf" ||
  fail "README.md has no replacement command"
MANPATH=$tmp/man systemd-analyze verify "$tmp/units/skerrow@app.service" > "$tmp/verify" 2>&1 ||
  fail "verify failed with the drop-in: $(cat "$tmp/verify")"
[ ! -s "$tmp/verify" ] || fail "verify warns with the drop-in: $(cat "$tmp/verify")"
rm -r "$tmp/units/skerrow@.service.d"

# The environment file names the log; ${LOG} and %i are what systemd puts in the command.
grep -qx 'EnvironmentFile=/etc/skerrow/%i.conf' "$tmp/units/skerrow@.service" ||
  fail "the log is not named by /etc/skerrow/%i.conf"
grep -qx 'StateDirectory=skerrow' "$tmp/units/skerrow@.service" || fail "no StateDirectory=skerrow"
command=$(sed -n 's/^ExecStart=//p' "$tmp/units/skerrow@.service" |
  sed -e "s|\${LOG}|$tmp/log/app.log|g" -e "s|/var/lib/skerrow/|$tmp/state/|g" -e 's|%i|app|g')

# run EXPECTED: one start of skerrow@app.service; it must print EXPECTED and nothing on stderr.
run() {
  sh -c "$command" > "$tmp/out" 2> "$tmp/err" || fail "the command failed: $(cat "$tmp/err")"
  printf '%s' "$1" | cmp -s - "$tmp/out" || fail "printed '$(cat "$tmp/out")', not '$1'"
  [ ! -s "$tmp/err" ] || fail "wrote to standard error: $(cat "$tmp/err")"
}
printf 'app 1\n' > "$tmp/log/app.log"
run 'app 1
'
printf 'app 2\n' >> "$tmp/log/app.log"
run 'app 2
'
run ''
[ "$(ls "$tmp/state")" = app ] || fail "the offset file is not /var/lib/skerrow/app"
echo "systemd: both units verify; the service prints what is new and keeps its place"
