#!/bin/sh
# usage: future_birth.sh SKERROW
# A log whose birth time lies in the future, as a file made while the clock ran ahead has it: on
# a small loop-mounted ext4, where debugfs can set a file's birth time (crtime), the log is
# dated 2100. With and without -a, a run after the first prints only what was appended, and a
# run after that prints nothing: the birth time tells nothing, so the log is no new log. Skips
# (77) where no ext4 image can be made and mounted here (root, mkfs.ext4, debugfs, a loop device).
set -eu
skerrow=$1
PATH=$PATH:/usr/sbin:/sbin
for tool in mkfs.ext4 debugfs mount; do
  command -v $tool >/dev/null 2>&1 || { echo "future birth: skipped, $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'umount "$tmp/m" 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() { echo "future birth: $*" >&2; exit 1; }
mkdir "$tmp/m"
truncate -s 8M "$tmp/img"
mkfs.ext4 -q "$tmp/img" >/dev/null 2>&1 && mount -o loop "$tmp/img" "$tmp/m" 2>/dev/null ||
  { echo "future birth: skipped, no loop-mounted ext4 here"; exit 77; }
printf 'a1\n' > "$tmp/m/app.log"
umount "$tmp/m"
debugfs -w -R "set_inode_field /app.log crtime 21000101000000" "$tmp/img" >/dev/null 2>&1 ||
  fail "debugfs cannot set the birth time"
mount -o loop "$tmp/img" "$tmp/m"
[ "$(stat -c %W "$tmp/m/app.log")" -gt "$(date +%s)" ] || { echo "future birth: skipped, no birth time kept"; exit 77; }

# expect NAME OUT ARGS...: one run's standard output is OUT, with nothing on standard error.
expect() {
  name=$1 want=$2
  shift 2
  status=0
  "$skerrow" "$@" > "$tmp/out" 2> "$tmp/err" || status=$?
  [ "$status" = 0 ] || fail "$name: status $status: $(cat "$tmp/err")"
  [ ! -s "$tmp/err" ] || fail "$name: standard error: $(cat "$tmp/err")"
  [ "$(cat "$tmp/out")" = "$want" ] || fail "$name: printed '$(cat "$tmp/out")', not '$want'"
}
for all in -a ''; do
  off=$tmp/off$all
  printf 'a1\n' > "$tmp/m/app.log"
  expect "first run $all" a1 $all -l "$tmp/m/app.log" -o "$off"
  printf 'a2\n' >> "$tmp/m/app.log"
  expect "second run $all" a2 $all -l "$tmp/m/app.log" -o "$off"
  expect "third run $all" '' $all -l "$tmp/m/app.log" -o "$off"
  rm "$off"
done
echo "future birth: a log born in 2100 is read on, with and without -a"
