#!/bin/sh
# usage: logtail_names.sh SKERROW TAILER
# logcheck's tailer takes over from logtail2 on every name logtail2 takes: for each row logtail2
# reads a log of 20 lines first and leaves its offset file; after 10 more lines the tailer, given
# the same arguments, prints exactly those 10 lines, says nothing on standard error, and leaves
# logtail2's offset file as it was. A logtail2 offset file of another log makes the tailer read
# the log from its start and say so on one line, with the names escaped as skerrow escapes them.
set -eu
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/${1##*/}"; }
skerrow=$(absolute "$1") tailer=$(absolute "$2")
command -v logtail2 >/dev/null || { echo "logtail2 is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The tailer takes the skerrow it finds first on PATH when none is installed beside it.
mkdir "$tmp/bin" "$tmp/logs"
ln -s "$skerrow" "$tmp/bin/skerrow"
PATH=$tmp/bin:$PATH
cd "$tmp/logs"
failures=0
fail() { echo "logtail_names: $*" >&2; failures=$((failures + 1)); }
nl='
'
lines() { seq "$1" "$2" | sed 's/^/app /'; }

# row LABEL FILE OFFSET LINK ARGUMENTS...: FILE is the file the log's name leads to, OFFSET the
# offset file logtail2 keeps, LINK (unless empty) a symbolic link to FILE made first; logtail2 and
# the tailer both get ARGUMENTS.
row() {
  label=$1 file=$2 offset=$3 link=$4
  shift 4
  rm -rf ./* ../out ../err
  [ -z "$link" ] || ln -s "$file" "$link"
  lines 1 20 > "$file"
  logtail2 "$@" > /dev/null || { fail "$label: logtail2 failed"; return; }
  cp -- "$offset" ../logtail2.offset
  lines 21 30 >> "$file"
  status=0
  sh "$tailer" "$@" > ../out 2> ../err || status=$?
  if [ "$status" != 0 ]; then
    fail "$label: the tailer ended with $status: $(cat ../err)"
  elif ! lines 21 30 | cmp -s - ../out; then
    fail "$label: the tailer printed $(wc -l < ../out) lines, not the 10 new ones"
  elif [ -s ../err ]; then
    fail "$label: the tailer said: $(cat ../err)"
  elif ! cmp -s -- "$offset" ../logtail2.offset; then
    fail "$label: logtail2's offset file was changed"
  fi
}

row plain app.log off '' -f app.log -o off
row attached app.log off '' -fapp.log -ooff
row default_offset_file app.log app.log.offset '' -f app.log
row log_beginning_with_dash -app.log off '' -f -app.log -o off
row offset_beginning_with_dash app.log -off '' -f app.log -o -off
row blanks 'app  log' 'off set' '' -f 'app  log' -o 'off set'
row newline "app${nl}log" "off${nl}set" '' -f "app${nl}log" -o "off${nl}set"
# logtail2 follows the link: its offset file holds the inode number of the file it leads to.
row link real.log off app.log -f app.log -o off

# Another log's place: the whole log, and one line that says so.
rm -rf ./*
lines 1 5 > "app${nl}log"
printf '1\n5\n' > "st${nl}ale"
sh "$tailer" -f "app${nl}log" -o "st${nl}ale" > ../out 2> ../err || fail "the tailer failed on a stale offset"
cmp -s "app${nl}log" ../out || fail "after a stale logtail2 offset the log was not printed from its start"
[ "$(cat ../err)" = "skerrow: app\\nlog is not where logtail2's st\\nale left it; reading it from its start" ] ||
  fail "the stale offset was not told on one line: $(cat ../err)"
[ "$failures" = 0 ] || exit 1
echo "logtail_names: the tailer took over from logtail2 on every name"
