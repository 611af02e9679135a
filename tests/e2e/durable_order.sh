#!/bin/sh
# usage: durable_order.sh SKERROW
# Runs skerrow under strace with its output appended to a file, as the systemd unit runs it, and
# checks the order of the calls that make a run durable: a first run writes its new offset file,
# syncs it, links it and syncs the directory before it prints; every run syncs its output before
# it writes the record and syncs the record after, the record's time taken before the syncs
# (from an unnamed file made and let go: "stamp"); a first run that prints nothing (-s) makes its
# offset file once, at the end, as durably, and writes no record after. Then the failures that must come before the
# first byte is printed: a full file system (a small tmpfs, where this test may mount one) and
# /proc as the offset file's directory. Prints each run's order. Skips (77) without strace.
set -eu
skerrow=$1
command -v strace >/dev/null 2>&1 || { echo "durable order: skipped, strace is not installed"; exit 77; }
# LeakSanitizer cannot run under ptrace; the sanitizer build's other checks still do.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
tmp=$(mktemp -d)
trap 'umount "$tmp/full" 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() { echo "durable order: $*" >&2; exit 1; }
cd "$tmp"
mkdir state

# order NAME EXPECTED ARGS...: runs skerrow with ARGS under strace, output appended to out, and
# compares the calls that order its durability with EXPECTED.
order() {
  name=$1 expected=$2
  shift 2
  strace -f -o trace -e trace=openat,write,fsync,fdatasync,linkat,link,close \
    "$skerrow" "$@" >>out 2>err || fail "$name: status $?: $(cat err)"
  # The offset file's descriptor is the one opened by its name, or the new file linked to it. An
  # unnamed file that is let go without a name only stamps the record's time (stamp).
  got=$(awk -v offset="state/off" '
    function fd_of(call) { sub(/^[^(]*\(/, "", call); sub(/[<,)].*/, "", call); return call }
    function result(line) { sub(/.*= /, "", line); sub(/[<].*/, "", line); return line }
    function say(token) { if (token != last) printf "%s%s", (n++ ? " " : ""), token; last = token }
    { sub(/^[0-9]+ +/, "") }
    /^openat\(.*O_TMPFILE/ { made = result($0); pending = "make"; next }
    /^openat\(.*O_DIRECTORY/ { dir = result($0); next }
    /^openat\(/ && index($0, "\"" offset "\"") && result($0) ~ /^[0-9]+$/ { record = result($0); next }
    /^linkat\(|^link\(/ { if (fd_of($0) == made) { say(pending); record = made; made = "" } say("link"); next }
    /^close\(/ { if (fd_of($0) == made) { say("stamp"); made = "" } next }
    /^write\(/ { fd = fd_of($0)
      if (fd == made) pending = pending " fill"; else if (fd == record) say("record"); else if (fd == 1) say("output")
      next }
    /^fsync\(/ { fd = fd_of($0)
      if (fd == made) pending = pending " sync-new"; else if (fd == record) say("sync-record")
      else if (fd == dir) say("sync-dir")
      next }
    /^fdatasync\(1[<,)]/ { say("sync-output") }
    END { print "" }' trace)
  echo "  $name: $got"
  [ "$got" = "$expected" ] || fail "$name: the calls came in the order '$got', not '$expected'"
}

steady="output stamp sync-output record sync-record"
printf 'one\ntwo\n' >log
echo "durable order, output appended to a file:"
order "first run" "make fill sync-new link sync-dir $steady" -a -l log -o state/off
printf 'three\n' >>log
order "steady run" "$steady" -a -l log -o state/off
mv log log.1
printf 'four\n' >log
order "run after a rotation" "$steady" -a -l log -o state/off
printf 'one\ntwo\nthree\nfour\n' | cmp -s - out || fail "printed '$(cat out)'"
# A first run that prints nothing makes its offset file once, with the record it ends with.
order "first run with -s" "make fill sync-new link sync-dir" -s -l log -o state/quiet

# fails NAME OFFSET_FILE STATUS MESSAGE: a first run that cannot make its offset file prints
# nothing and ends with STATUS and MESSAGE.
fails() {
  status=0
  "$skerrow" -l log -o "$2" >printed 2>err || status=$?
  [ ! -s printed ] || fail "$1: printed $(wc -c <printed) bytes before it failed"
  [ "$status" = "$3" ] || fail "$1: status $status, not $3: $(cat err)"
  [ "$(cat err)" = "$4" ] || fail "$1: said '$(cat err)', not '$4'"
  echo "  $1: nothing printed, status $status"
}
echo "offset files that cannot be made:"
fails "/proc as the directory" /proc/skerrow.off 77 \
  "ERROR 720 - File /proc/skerrow.off cannot be created. Check your permissions."
mkdir full
if mount -t tmpfs -o size=64k,nr_inodes=16 tmpfs full 2>/dev/null; then
  dd if=/dev/zero of=full/filler bs=4096 2>/dev/null || true
  fails "a full file system" full/off 74 "ERROR 735 - Cannot write offset file full/off: No space left on device"
else
  echo "  a full file system: skipped, a tmpfs cannot be mounted here"
fi
