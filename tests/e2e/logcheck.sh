#!/bin/sh
# usage: logcheck.sh BUILD_DIR
# Debian's logcheck with skerrow as its tailer, against logcheck with its own logtail2. The build
# is installed into a fresh prefix; logcheck runs as its own user with configuration, list of
# logs, rules and state of its own in a fresh directory, on a log of numbered lines that no rule
# matches, so that every line it is handed lands in its report. The log is rotated by the real
# logrotate with `compress`, twice between two logcheck runs.
# With skerrow's tailer, whose first run follows one of logtail2 on the same offset file, the
# reports hold every line exactly once, a test run (-t) changes nothing, and logtail2's offset
# file is left as logtail2 wrote it. With logtail2 throughout, the same runs lose lines.
set -eu
build=$1
PATH=$PATH:/usr/sbin:/sbin
for tool in logcheck logtail2 logrotate runuser; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "not root: logcheck must run as its own user"; exit 77; }
id logcheck >/dev/null 2>&1 || { echo "no user logcheck"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "logcheck: $*" >&2; exit 1; }

chmod 755 "$tmp"
cmake --install "$build" --prefix "$tmp/usr" > /dev/null
tailer=$tmp/usr/libexec/skerrow/logtail
[ -x "$tailer" ] || fail "no libexec/skerrow/logtail installed"
mkdir "$tmp/log" "$tmp/lists.d" "$tmp/rules" "$tmp/lock"
# A lock of its own, so that logcheck runs of other builds' tests never wait for this one.
chown logcheck: "$tmp/lock"
# Rule directories without a rule: every line is a system event.
for rules in cracking.d violations.d violations.ignore.d ignore.d.paranoid ignore.d.server; do
  mkdir "$tmp/rules/$rules"
done
log=$tmp/log/app.log
printf '%s\n' "$log" > "$tmp/logfiles"
cat > "$tmp/logrotate.conf" <<EOF
$log {
    rotate 4
    compress
    create 0644 root root
}
EOF

# trial TAILER: the runs below with logcheck's LOGTAIL set to TAILER for the runs after the
# first, which logtail2 makes; the report of each run that updates the offsets is appended to
# $tmp/reports.TAILER_NAME.
trial() {
  name=${1##*/} state=$tmp/state.${1##*/}
  reports=$tmp/reports.$name
  rm -rf "$state" "$tmp/log/"*
  mkdir "$state"
  chown logcheck: "$state"
  : > "$reports"
  install -m 600 /dev/null "$tmp/rotate.state"
  n=0
  # logcheck [-t] TAILER: one logcheck run, its report on standard output.
  logcheck_run() {
    printf 'REPORTLEVEL="server"\nINTRO=0\nFQDN=0\nLOGTAIL="%s"\nLOCKDIR="%s"\nLOCKFILE="%s"\n' \
      "$2" "$tmp/lock" "$tmp/lock/logcheck" > "$tmp/logcheck.conf"
    runuser -u logcheck -- logcheck -c "$tmp/logcheck.conf" -L "$tmp/logfiles" \
      -D "$tmp/lists.d" -r "$tmp/rules" -S "$state" -o $1
  }
  run() { logcheck_run "" "$1" >> "$reports" || fail "logcheck failed with $1"; }
  append() {
    to=$((n + $1))
    while [ $n -lt $to ]; do n=$((n + 1)); echo "app $n"; done >> "$log"
  }
  rotate() { logrotate -f -s "$tmp/rotate.state" "$tmp/logrotate.conf" || fail "logrotate failed"; }

  install -m 644 /dev/null "$log"
  append 20
  run /usr/sbin/logtail2
  offset=$state/offset$(echo "$log" | tr / .)
  cp "$offset" "$tmp/logtail2.offset"
  append 10
  run "$1"
  append 20
  rotate
  append 20
  rotate
  append 20
  logcheck_run -t "$1" > "$tmp/test_report" || fail "logcheck -t failed with $1"
  run "$1"
  if [ "$name" = logtail ]; then
    cmp -s "$offset" "$tmp/logtail2.offset" || fail "logtail2's offset file was changed"
    [ "$(grep -c '^app [0-9]*$' "$tmp/test_report")" = 60 ] ||
      fail "logcheck -t reported $(grep -c '^app [0-9]*$' "$tmp/test_report") lines, not the 60 new ones"
  fi
}
# The lines the reports of a trial hold: how many, how many distinct ones, the highest.
count() { grep -c '^app [0-9]*$' "$tmp/reports.$1"; }
distinct() { grep '^app [0-9]*$' "$tmp/reports.$1" | sort -u | wc -l; }

trial "$tailer"
# A logtail2 offset file of another log (another inode number): the first run reads the log from
# its start, says so, and leaves that file alone.
printf '1\n5\n' > "$tmp/stale"
"$tailer" -f "$log" -o "$tmp/stale" > "$tmp/out" 2> "$tmp/err" || fail "the tailer failed on a stale offset"
cmp -s "$log" "$tmp/out" || fail "after a stale logtail2 offset the log was not printed from its start"
grep -q "is not where logtail2's $tmp/stale left it" "$tmp/err" || fail "no word of the stale offset: $(cat "$tmp/err")"
[ "$(cat "$tmp/stale")" = "1
5" ] || fail "the stale logtail2 offset file was changed"
[ -s "$tmp/stale.skerrow" ] || fail "no record beside the stale offset file"
trial /usr/sbin/logtail2
echo "logcheck: 90 lines written; reports with skerrow hold $(count logtail) ($(distinct logtail) distinct)," \
  "with logtail2 $(count logtail2) ($(distinct logtail2) distinct)"
[ "$(count logtail)" = 90 ] && [ "$(distinct logtail)" = 90 ] ||
  fail "with skerrow the reports do not hold each of the 90 lines once: $(cat "$tmp/reports.logtail")"
[ "$(distinct logtail2)" -lt 90 ] || fail "with logtail2 no line was lost: the trial shows nothing"
