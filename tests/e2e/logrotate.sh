#!/bin/sh
# usage: logrotate.sh SKERROW GUIDE NAME [SED_SCRIPT|- [lossy|all|all-announced|all-lines|all-lines-announced]]
# Runs the logrotate configuration of the guide (doc/guide.md) that begins with the comment
# "# NAME:", with the log's path changed (and SED_SCRIPT applied, to vary it), against a writer
# that appends numbered lines. logrotate rotates again and again, skerrow runs between the rotations,
# and every line must arrive exactly once, in order, in the concatenated output. With "lossy", for
# a configuration that the guide says loses lines: each line arrives at most once, in order,
# nothing else is printed, and the last line arrives.
# With "all", skerrow runs with -a, some runs have several rotations between them and some find
# the log grown back past what was read of it; every line must still arrive exactly once, in
# order, and nothing goes to standard error. With "all-announced", lines may go missing only
# where a run says so (WARNING 741); none arrives twice or out of order.
# "all-lines" and "all-lines-announced" are those two with -a -c, and a writer that, in the rounds
# with one rotation between runs, writes the line at a rotation in two pieces, the first before
# it and the rest after it, as a block-buffered writer does (copytruncate then splits the line
# between the copy and the emptied log); a run also comes right after each such rotation, while
# the log holds only the line's first piece or nothing. Every line must still arrive whole.
# Each run made while the writer waits comes after a --status with the same arguments, which must
# leave the offset file as it was and announce as its total the bytes that the run prints.
set -eu
skerrow=$1 guide=$2 name=$3 edit=${4:-} expect=${5:-lossless}
[ "$edit" = - ] && edit=
PATH=$PATH:/usr/sbin:/sbin
command -v logrotate >/dev/null || { echo "logrotate is not installed"; exit 77; }

tmp=$(mktemp -d)
writer=
stop_writer() {
  [ -z "$writer" ] && return
  : > "$tmp/stop"
  rm -f "$tmp/pause"
  wait "$writer"
  writer=
}
trap 'stop_writer; rm -rf "$tmp"' EXIT
fail() { echo "logrotate $name: $*" >&2; exit 1; }

mkdir "$tmp/log"
log=$tmp/log/app.log
awk -v name="$name" '
  index($0, "    # " name ":") == 1 { on = 1 }
  on { print substr($0, 5) }
  on && $0 == "    }" { exit }
' "$guide" | sed -e "s|/var/log/app.log|$log|" -e "$edit" > "$tmp/logrotate.conf"
grep -q '^}$' "$tmp/logrotate.conf" || fail "the guide has no configuration '# $name:'"

# The writer opens, appends and closes for every line, as a logger does. It pauses on request
# with the log closed: a line written into the old log after skerrow's next run has read its
# rest would be lost whatever reads the log, and copytruncate loses what comes between its copy
# and its truncation. While $tmp/split exists it pauses between a line's two pieces instead.
write_lines() {
  i=0 pieces=0
  while [ ! -e "$tmp/stop" ]; do
    i=$((i + 1))
    if [ -e "$tmp/pause" ]; then
      split=
      [ -e "$tmp/split" ] && split=1 && printf 'line %d of' "$i" >> "$log"
      : > "$tmp/paused"
      while [ -e "$tmp/pause" ]; do sleep 0.01; done
      rm "$tmp/paused"
      if [ -n "$split" ]; then
        printf ' the writer\n' >> "$log"
        pieces=$((pieces + 1))
        sleep 0.002
        continue
      fi
    fi
    printf 'line %d of the writer\n' "$i" >> "$log"
    sleep 0.002
  done
  echo "$pieces" > "$tmp/pieces"
  echo "$i" > "$tmp/written"
}
pause() {
  : > "$tmp/pause"
  while [ ! -e "$tmp/paused" ]; do sleep 0.01; done
}
resume() {
  rm "$tmp/pause"
  while [ -e "$tmp/paused" ]; do sleep 0.01; done
}

# Offset file and logrotate's state stay out of the log directory, as the guide advises.
all= lines=
case $expect in all*) all=-a ;; esac
case $expect in all-lines*) lines=-c ;; esac
# With -c, each run's output ends with a line's end: the concatenation would hide a cut line.
run_skerrow() {
  "$skerrow" $all $lines -l "$log" -o "$tmp/offset" > "$tmp/run" 2>> "$tmp/err"
  if [ -n "$lines" ] && [ -s "$tmp/run" ] && [ "$(tail -c 1 "$tmp/run" | od -An -c | tr -d ' ')" != '\n' ]; then
    cuts=$((cuts + 1))
  fi
  cat "$tmp/run" >> "$tmp/out"
}
cuts=0
# While nothing writes to the log: --status first, which must leave the offset file as it is and
# announce exactly the bytes that the run then prints.
offset_file_now() { od -An -tx1 "$tmp/offset" 2>/dev/null; stat -c %y "$tmp/offset" 2>/dev/null || true; }
status_then_run() {
  before=$(offset_file_now)
  "$skerrow" --status $all $lines -l "$log" -o "$tmp/offset" > "$tmp/status" || fail "--status failed"
  [ "$(offset_file_now)" = "$before" ] || fail "--status changed the offset file"
  run_skerrow
  total=$(sed -n 's/^total: \([0-9]*\).*/\1/p' "$tmp/status")
  printed=$(wc -c < "$tmp/run")
  [ "$total" = "$printed" ] || fail "--status announced $total bytes, the run printed $printed: $(cat "$tmp/status")"
}
rotate() {
  logrotate -s "$tmp/state" -f "$tmp/logrotate.conf"
  [ -e "$log" ] && [ ! -s "$log" ] || fail "logrotate did not rotate the log"
}
# A rotation while the writer waits with the log closed, or, in a line split in two, between
# its pieces; then a run before it goes on.
rotate_between_lines() {
  pause
  rotate
  [ -e "$tmp/split" ] && status_then_run
  resume
}

# The output is lines of the writer up to its last, each at most once, in order.
lines_at_most_once() {
  awk -v n="$n" '
    !/^line [0-9]+ of the writer$/ || $2 + 0 <= last {
      print "output line " NR " is no line of the writer, or out of order"; bad = 1; exit 1
    }
    { last = $2 + 0 }
    END { if (!bad && last != n) { print "the last line is " last ", not " n; exit 1 } }
  ' "$tmp/out" >&2 || fail "the output is not lines up to $n, each at most once, in order"
}

: > "$tmp/out"
: > "$tmp/err"
write_lines &
writer=$!
if [ -n "$all" ]; then
  # Six rounds of three kinds: 0, one rotation between two runs; 1, three rotations; 2, one
  # rotation, then the log grows back past what the run before it had read. Rotations are more
  # than a second apart, so that dated names differ.
  for round in 1 2 3 4 5 6; do
    kind=$((round % 3))
    if [ -n "$lines" ] && [ "$kind" != 1 ]; then : > "$tmp/split"; else rm -f "$tmp/split"; fi
    sleep 0.8
    run_skerrow
    sleep 0.3
    rotate_between_lines
    if [ "$kind" = 1 ]; then
      sleep 1.1
      rotate_between_lines
      sleep 1.1
      rotate_between_lines
    fi
    [ "$kind" = 2 ] && sleep 1.5
    run_skerrow
  done
  stop_writer
  status_then_run
  n=$(cat "$tmp/written")
  warnings=$(grep -c '^WARNING 741 - Some of .* was rotated away before this run and is lost\.$' "$tmp/err" || true)
  grep -v '^WARNING 741 ' "$tmp/err" >&2 && fail "skerrow wrote more than its warning on standard error"
  lines_at_most_once
  kept=$(wc -l < "$tmp/out")
  echo "logrotate -a${lines:+ $lines} $name${edit:+ ($edit)}: $n lines written${lines:+ ($(cat "$tmp/pieces") in two pieces)}, $kept delivered, $((n - kept)) lost, $warnings warnings, 10 rotations${lines:+, $cuts runs ended inside a line}"
  [ "$cuts" = 0 ] || fail "$cuts runs ended inside a line"
  [ "$kept" = "$n" ] && [ "$warnings" = 0 ] && exit 0
  case $expect in *-announced) [ "$warnings" -gt 0 ] && exit 0 ;; esac
  fail "lines were lost, or a warning was given for none"
fi
# Six rounds of three kinds, each ending in a rotation with unread lines in the log:
#   1: a run while the writer writes; after the rotation, a run before and one after it resumes;
#   2: a run while the writer writes; after the rotation, a run once it has resumed;
#   0: no run, so most of the log is unread; after the rotation, a run before it resumes.
# A copied log is recognised only while it is shorter than what was read of it, so the first
# run after a rotation comes well before the log can grow back to that. Rotations are more than
# a second apart, the resolution of the modification times that pick a copied log.
for round in 1 2 3 4 5 6; do
  kind=$((round % 3))
  sleep 0.5
  [ "$kind" = 0 ] || run_skerrow
  sleep 0.6
  pause
  rotate
  [ "$kind" = 2 ] || status_then_run
  resume
  if [ "$kind" != 0 ]; then
    sleep 0.05
    run_skerrow
  fi
done
stop_writer
status_then_run

n=$(cat "$tmp/written")
[ "$n" -gt 100 ] || fail "the writer wrote only $n lines"
if [ "$expect" = lossy ]; then
  lines_at_most_once
  kept=$(wc -l < "$tmp/out")
  [ "$kept" -lt "$n" ] || fail "no line was lost"
  echo "logrotate $name: $kept of $n lines across 6 rotations, none twice, in order"
  exit 0
fi
awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++) printf "line %d of the writer\n", i }' > "$tmp/expected"
if ! cmp -s "$tmp/expected" "$tmp/out"; then
  diff "$tmp/expected" "$tmp/out" | head -n 20 >&2
  fail "the output is not lines 1 to $n, each once, in order"
fi
echo "logrotate $name: $n lines across 6 rotations, each printed once, in order"
