#!/bin/sh
# Benchmarks: bench/run.sh PATH/TO/skerrow [PATH/TO/BASELINE]
#
# Builds nothing. Makes its workloads in a scratch directory under $TMPDIR (or /tmp), removed
# afterwards, and prints for each workload skerrow's median wall time and its ratio to each
# reference (skerrow / reference: below 1 means skerrow is faster), all measured side by side in
# one hyperfine run per workload. Needs hyperfine, logtail2 (Debian package logtail), valgrind
# and GNU time (/usr/bin/time); W5 also xz, zstd and bzip2. About 3.7 GiB of free space and ten
# minutes. BASELINE, an earlier build, is run beside skerrow where a workload's cost must stay
# what it was (W1b, W2).
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -x "$1" ] || { [ $# -eq 2 ] && [ ! -x "$2" ]; }; then
  echo "usage: $0 PATH/TO/skerrow [PATH/TO/BASELINE]" >&2
  exit 64
fi
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
bin=$(absolute "$1")
base=
[ $# -eq 2 ] && base=$(absolute "$2")
for tool in hyperfine logtail2 valgrind /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 69; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/skerrow-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
cd "$work"

gib=1073741824
tick=10240  # bytes appended between two cron runs

# A log of realistic lines, cut to exactly $2 bytes.
make_log() {
  yes 'Dec 22 01:12:00 web1 nginx[4242]: 192.0.2.7 - - "GET /index.html HTTP/1.1" 200 5120' |
    head -c "$2" >"$1"
}

# A log of $2 bytes whose lines vary as a web server's do, so that gzip shrinks it about six
# times, as it does real logs, rather than a thousand times.
make_varied_log() {
  awk 'BEGIN {
    srand(7)
    for (i = 0; ; i++)
      printf "Dec 22 01:%02d:%02d web%d nginx[%d]: 192.0.2.%d - - \"GET /item/%d HTTP/1.1\" %d %d\n",
             (i / 60) % 60, i % 60, i % 4, 4000 + i % 97, int(rand() * 255), int(rand() * 100000),
             rand() < 0.9 ? 200 : 404, int(rand() * 20000)
  }' | head -c "$2" >"$1"
}

# bench JSON TARGETS [hyperfine arguments]: one hyperfine run, then skerrow's median (the first
# command) and its ratio to each other command. TARGETS lists "N:LIMIT" for the references that
# have a target: the ratio to command N must be at most LIMIT.
bench() {
  json=$1 targets=$2
  shift 2
  if ! hyperfine --style basic --export-json "$json" "$@" >"$json.log" 2>&1; then
    cat "$json.log" >&2
    exit 1
  fi
  awk -v targets="$targets" '
    BEGIN { split(targets, t, " "); for (i in t) { split(t[i], p, ":"); limit[p[1]] = p[2] } }
    /"command":/ { name = $0; sub(/^[^:]*: *"/, "", name); sub(/",?$/, "", name); names[++n] = name }
    /"median":/ { m = $2; sub(/,$/, "", m); median[n] = m }
    END {
      printf "  %-44s %10.3f ms\n", names[1], 1000 * median[1]
      for (i = 2; i <= n; i++) {
        ratio = median[1] / median[i]
        verdict = ""
        if (i in limit) verdict = sprintf("  target <= %s: %s", limit[i], ratio <= limit[i] ? "met" : "MISSED")
        printf "  %-44s %10.3f ms  ratio %5.2f%s\n", names[i], 1000 * median[i], ratio, verdict
      }
    }' "$json"
}

# Instructions of one command under callgrind.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $4 }'
}

echo "skerrow: $bin"
[ -z "$base" ] || echo "baseline: $base"
echo "machine: $(nproc) CPUs, $(uname -sr), scratch in $work"
echo "(ratio = skerrow's median / the reference's median)"

# W1: a cron tick. The offset files of both tools are restored before every run, so each run
# finds the same 10 KiB appended to a 1 GiB log and writes its offset file as a real run does.
echo
echo "W1 cron tick: 1 GiB log, $tick bytes appended since the last run, output to /dev/null"
make_log big.log $((gib - tick))
mkdir saved live
"$bin" -s -l big.log -o saved/skerrow.offset
"$bin" -a -s -l big.log -o saved/skerrow-a.offset
logtail2 -f big.log -o saved/logtail.offset >/dev/null
make_log tick.part $tick
cat tick.part >>big.log
sync  # the new log's writeback would otherwise run during the measurements
bench w1.json "2:1.0" -N --warmup 20 --runs 300 --prepare "cp -R saved/. live" \
  -n "skerrow" "$bin -l big.log -o live/skerrow.offset" \
  -n "tail -c $tick" "tail -c $tick big.log" \
  -n "logtail2" "logtail2 -f big.log -o live/logtail.offset"
cp -R saved/. live
own=$(instructions "$bin" -l big.log -o live/skerrow.offset)
floor=$(instructions tail -c "$tick" big.log)
awk -v a="$own" -v b="$floor" -v t="$tick" 'BEGIN {
  printf "  instructions: skerrow %d, tail -c %d %d, ratio %.2f  target < 1: %s\n",
         a, t, b, a / b, a < b ? "met" : "MISSED" }'

# W1a: the same tick into a pipe, which is never synced.
echo
echo "W1a cron tick: the W1 log, output into a pipe read by cat >/dev/null"
bench w1a.json "2:1.0" --warmup 20 --runs 300 --prepare "cp -R saved/. live" \
  -n "skerrow" "$bin -l big.log -o live/skerrow.offset | cat >/dev/null" \
  -n "tail -c $tick" "tail -c $tick big.log | cat >/dev/null"

# W1b: the steady -a tick with its output appended to a file on the same disk, as the systemd
# unit runs it: the output is synced before the record is written, and the record after. Paired
# with the baseline, which syncs neither (when given); `tail -c` appending and syncing its output
# (GNU sync FILE) shows what one sync costs here.
echo
echo "W1b steady -a tick: the W1 log, output appended to a file (>>), record and output synced"
: >ticks.out
if [ -n "$base" ]; then
  bench w1b.json "2:1.5" --warmup 20 --runs 300 --prepare "cp -R saved/. live" \
    -n "skerrow -a >>" "$bin -a -l big.log -o live/skerrow-a.offset >>ticks.out" \
    -n "baseline -a >>" "$base -a -l big.log -o live/skerrow-a.offset >>ticks.out" \
    -n "tail -c $tick >>, sync" "tail -c $tick big.log >>ticks.out && sync ticks.out"
else
  bench w1b.json "" --warmup 20 --runs 300 --prepare "cp -R saved/. live" \
    -n "skerrow -a >>" "$bin -a -l big.log -o live/skerrow-a.offset >>ticks.out" \
    -n "tail -c $tick >>, sync" "tail -c $tick big.log >>ticks.out && sync ticks.out"
  echo "  (no baseline given: the 1.5 x target against the build before needs one)"
fi
rm -f ticks.out

# W2: 1 GiB unread (test runs with no offset file: the whole log is printed each time).
for dest in null file pipe; do
  echo
  case $dest in
    null) echo "W2(a) bulk: 1 GiB unread, output to /dev/null"; to=">/dev/null" ;;
    file) echo "W2(b) bulk: 1 GiB unread, output to a regular file"; to=">out" ;;
    pipe) echo "W2(c) bulk: 1 GiB unread, output into a pipe read by cat >/dev/null"; to="| cat >/dev/null" ;;
  esac
  bench "w2-$dest.json" "2:1.0 5:1.05" --warmup 1 --runs 10 --prepare "rm -f out" \
    -n "skerrow" "$bin -t -l big.log -o none.offset $to" \
    -n "cat" "cat big.log $to" \
    -n "tail -c +1" "tail -c +1 big.log $to" \
    -n "logtail2" "logtail2 -t -f big.log -o none.offset $to" \
    ${base:+-n baseline "$base -t -l big.log -o none.offset $to"}
done
rm -f out

# W2(d): output opened for appending, the usual cron shape. The kernel will not copy into it, so
# the bytes pass through memory; both sides append to a file they start anew.
echo
echo "W2(d) bulk: 1 GiB unread, output appended to a regular file (>>)"
bench w2-append.json "2:1.0 4:1.05" --warmup 1 --runs 10 --prepare "rm -f out" \
  -n "skerrow >>" "$bin -t -l big.log -o none.offset >>out" \
  -n "cat >>" "cat big.log >>out" \
  -n "skerrow -r 1048576 >>" "$bin -t -r 1048576 -l big.log -o none.offset >>out" \
  ${base:+-n "baseline >>" "$base -t -l big.log -o none.offset >>out"}
rm -f out

# W2(e): -c finds the last "\n" by reading backwards from the end, then copies up to it by the
# same path as the run without -c, to every kind of output.
echo
echo "W2(e) -c: 1 GiB unread, -c against the same run without it"
for dest in null file pipe append; do
  case $dest in
    null) to=">/dev/null" ;; file) to=">out" ;; pipe) to="| cat >/dev/null" ;; append) to=">>out" ;;
  esac
  bench "w2e-$dest.json" "2:1.1" --warmup 1 --runs 10 --prepare "rm -f out" \
    -n "skerrow -c $to" "$bin -c -t -l big.log -o none.offset $to" \
    -n "skerrow $to" "$bin -t -l big.log -o none.offset $to"
done
rm -f out

# W3: -s without an offset file needs no read of what lies before the end.
echo
echo "W3 initialise: -s without an offset file, 4 GiB log (sparse) against a 4 KiB log"
truncate -s 4G huge.log
make_log small.log 4096
bench w3.json "2:1.2" -N --warmup 20 --runs 300 --prepare "rm -f huge.offset small.offset" \
  -n "skerrow -s, 4 GiB" "$bin -s -l huge.log -o huge.offset" \
  -n "skerrow -s, 4 KiB" "$bin -s -l small.log -o small.offset"

# W4: rotations in a directory of 20,000 unrelated entries. Test runs keep the record, so every
# run handles the same rotation; each prints 10 KiB of the rolled log and 1 KiB of the new one.
echo
echo "W4 rotation: rolled-log directory with 20,000 other entries"
mkdir rolled
seq -f rolled/other.%05g 0 19999 | xargs touch
for case in moved copied; do
  make_log "rolled/$case.log" 102400
  "$bin" -s -l "rolled/$case.log" -o "$case.offset"
  "$bin" -a -s -l "rolled/$case.log" -o "$case-a.offset"
  cat tick.part >>"rolled/$case.log"
done
mv rolled/moved.log rolled/moved.log.1
make_log rolled/moved.log 1024
cp rolled/copied.log rolled/copied.log.1
make_log rolled/copied.log 1024
bench w4-moved.json "2:1.1" -N --warmup 10 --runs 100 \
  -n "skerrow, moved" "$bin -t -l rolled/moved.log -o moved.offset" \
  -n "ls -fLi DIR" "ls -fLi rolled"
bench w4-copied.json "2:1.1" -N --warmup 10 --runs 100 \
  -n "skerrow, copied/truncated" "$bin -t -l rolled/copied.log -o copied.offset" \
  -n "find DIR -maxdepth 1 -name 'PREFIX?*'" "find rolled -maxdepth 1 -name 'copied.log?*'"

# W6: -a. Without a rotation it reads the record's check and lists nothing; after a rotation it
# lists the directory once, like the single-generation cases.
echo
echo "W6 -a: the W1 cron tick, and the W4 rotations (20,000 other entries)"
bench w6-tick.json "2:1.0" -N --warmup 20 --runs 300 --prepare "cp -R saved/. live" \
  -n "skerrow -a" "$bin -a -l big.log -o live/skerrow-a.offset" \
  -n "tail -c $tick" "tail -c $tick big.log"
for case in moved copied; do
  bench "w6-$case.json" "2:1.1" -N --warmup 10 --runs 100 \
    -n "skerrow -a, $case" "$bin -a -t -l rolled/$case.log -o $case-a.offset" \
    -n "ls -fLi DIR" "ls -fLi rolled"
done

# W7a: --status on the W1 tick goes the tick's way with nothing printed or recorded: the bytes the
# run would copy are counted unread, so it costs about what the tick costs.
echo
echo "W7a --status on the W1 cron tick, against the tick itself"
bench w7-tick.json "2:1.1" -N --warmup 20 --runs 300 --prepare "cp -R saved/. live" \
  -n "skerrow --status" "$bin --status -l big.log -o live/skerrow.offset" \
  -n "skerrow (W1)" "$bin -l big.log -o live/skerrow.offset"
bench w7-tick-a.json "2:1.1" -N --warmup 20 --runs 300 --prepare "cp -R saved/. live" \
  -n "skerrow --status -a" "$bin --status -a -l big.log -o live/skerrow-a.offset" \
  -n "skerrow -a (W6)" "$bin -a -l big.log -o live/skerrow-a.offset"

# W4b: -a after one rotation in a directory of 200,000 other names like the log's, all made since
# the previous run (empty, so that only the listing costs): one pass over the directory, and
# memory that does not grow with it. A test run keeps the record, so every run handles the same
# move.
echo
echo "W4b -a rotation: 200,000 names like the log made since the last run, one rotation"
mkdir many
make_log many/app.log 102400
"$bin" -a -s -l many/app.log -o many.offset
seq -f many/app.log.%06g 0 199999 | xargs touch
cat tick.part >>many/app.log
mv many/app.log many/app.log.1
make_log many/app.log 1024
bench w4b.json "2:1.2" -N --warmup 1 --runs 5 \
  -n "skerrow -a, 200,000 names like the log" "$bin -a -t -l many/app.log -o many.offset" \
  -n "ls -fLi DIR" "ls -fLi many"
/usr/bin/time -f %M -o own.rss "$bin" -a -t -l many/app.log -o many.offset >/dev/null
/usr/bin/time -f %M -o ref.rss "$bin" -t -l many/app.log -o many.offset >/dev/null
awk -v a="$(cat own.rss)" -v b="$(cat ref.rss)" 'BEGIN {
  printf "  peak RSS: skerrow -a %d KiB, without -a %d KiB  target <= %d KiB: %s\n",
         a, b, b + 1024, a <= b + 1024 ? "met" : "MISSED" }'
rm -rf many

# Peak memory of a W2 copy, of the program itself (no shell in between); the read buffer is the
# only allocation that grows with -r.
echo
echo "Peak RSS, W2 (1 GiB unread); limit: cat's + the 4 KiB read buffer"
for dest in null file pipe; do
  case $dest in
    null)
      /usr/bin/time -f %M -o own.rss "$bin" -t -l big.log -o none.offset >/dev/null
      /usr/bin/time -f %M -o ref.rss cat big.log >/dev/null ;;
    file)
      rm -f out; /usr/bin/time -f %M -o own.rss "$bin" -t -l big.log -o none.offset >out
      rm -f out; /usr/bin/time -f %M -o ref.rss cat big.log >out ;;
    pipe)
      /usr/bin/time -f %M -o own.rss "$bin" -t -l big.log -o none.offset | cat >/dev/null
      /usr/bin/time -f %M -o ref.rss cat big.log | cat >/dev/null ;;
  esac
  awk -v d="$dest" -v a="$(cat own.rss)" -v b="$(cat ref.rss)" 'BEGIN {
    printf "  to %-5s skerrow %5d KiB, cat %5d KiB  target <= %d KiB: %s\n",
           d, a, b, b + 4, a <= b + 4 ? "met" : "MISSED" }'
done
rm -f out

# Appending, the copy goes through memory: at every -r within 1 MiB of cat's.
echo
echo "Peak RSS, W2(d) (1 GiB unread, appended); limit: cat's + 1 MiB"
rm -f out; /usr/bin/time -f %M -o ref.rss cat big.log >>out
for size in 1 7 4096 1048576; do
  rm -f out; /usr/bin/time -f %M -o own.rss "$bin" -t -r $size -l big.log -o none.offset >>out
  awk -v s="$size" -v a="$(cat own.rss)" -v b="$(cat ref.rss)" 'BEGIN {
    printf "  -r %-7s skerrow %5d KiB, cat %5d KiB  target <= %d KiB: %s\n",
           s, a, b, b + 1024, a <= b + 1024 ? "met" : "MISSED" }'
done
rm -f out

# -r 1 moves no more than one byte per read and per write in the buffered loop, so it must not be
# what a copy runs on.
echo
echo "-r 1 against the default -r: 100 MiB unread"
head -c 104857600 big.log >mid.log
for dest in null file pipe; do
  case $dest in null) to=">/dev/null" ;; file) to=">out" ;; pipe) to="| cat >/dev/null" ;; esac
  bench "r1-$dest.json" "2:5" --warmup 2 --runs 10 --prepare "rm -f out" \
    -n "skerrow -r 1 $to" "$bin -t -r 1 -l mid.log -o none.offset $to" \
    -n "skerrow $to" "$bin -t -l mid.log -o none.offset $to"
done

# -c on a line still being written: each run looks for its end again, by reading backwards in
# blocks of its own, so -r 1 costs no more than the default -r. The record points at the line's
# start; test runs keep it there.
echo
echo "-c -r 1 against -c: an unfinished 10 MiB line after the recorded position"
{ echo 'the last whole line'; head -c 10485760 /dev/zero | tr '\0' x; } >long.log
"$bin" -c -s -l long.log -o long.offset
bench r1-long.json "2:10" -N --warmup 3 --runs 20 \
  -n "skerrow -c -r 1" "$bin -c -t -r 1 -l long.log -o long.offset" \
  -n "skerrow -c" "$bin -c -t -l long.log -o long.offset"

# W5: a generation that logrotate's `compress` made since the last run, printed whole by a run
# with -a, against the format's own tool decompressing the same file (gzip -dc, xz -dc, zstd -dc,
# bzip2 -dc), each at its default level and at the level that asks the most memory (LEVEL, as
# compressoptions gives it); then skerrow's peak RSS on it beside the tool's. The record points at the
# start of the log, which then grew by 100 MiB, was moved to app.log.1 and compressed to
# app.log.1.EXT (a new inode), and a new empty log took its place; test runs keep the record, so
# every run handles the same rotation. A format this skerrow does not read (no -a, no library) is
# skipped.
bench_compressed_generation() {
  tool=$1 extension=$2 runs=$3 level=${4:-}
  echo
  echo "W5 compressed generation ($tool ${level:-at its default level}): 100 MiB log, rotated with compress, printed whole with -a"
  command -v "$tool" >/dev/null || { echo "  skipped: no $tool"; return; }
  mkdir "$tool"
  : >"$tool/app.log"
  "$bin" -s -l "$tool/app.log" -o "$tool.offset"
  make_varied_log "$tool/app.log" 104857600
  mv "$tool/app.log" "$tool/app.log.1"
  "$tool" -q $level "$tool/app.log.1"
  rm -f "$tool/app.log.1"  # zstd keeps the original; logrotate removes it
  : >"$tool/app.log"
  if [ "$("$bin" -a -t -l "$tool/app.log" -o "$tool.offset" 2>/dev/null | wc -c)" -ne 104857600 ]; then
    echo "  skipped: this skerrow does not print a $tool generation with -a"
    rm -rf "$tool"
    return
  fi
  bench "w5-$tool$level.json" "2:1.0" -N --warmup 1 --runs "$runs" \
    -n "skerrow -a" "$bin -a -t -l $tool/app.log -o $tool.offset" \
    -n "$tool -dc" "$tool -dc $tool/app.log.1$extension"
  /usr/bin/time -f %M -o own.rss "$bin" -a -t -l "$tool/app.log" -o "$tool.offset" >/dev/null
  /usr/bin/time -f %M -o ref.rss "$tool" -dc "$tool/app.log.1$extension" >/dev/null
  awk -v a="$(cat own.rss)" -v b="$(cat ref.rss)" -v t="$tool" 'BEGIN {
    printf "  peak RSS: skerrow -a %d KiB, %s -dc %d KiB\n", a, t, b }'
  # W7b: --status decompresses the generation to count it: at most what printing it costs.
  echo "W7b --status -a on the same generation, against printing it to /dev/null"
  bench "w7-$tool$level.json" "2:1.05" -N --warmup 1 --runs "$runs" \
    -n "skerrow --status -a" "$bin --status -a -t -l $tool/app.log -o $tool.offset" \
    -n "skerrow -a >/dev/null" "$bin -a -t -l $tool/app.log -o $tool.offset"
  rm -rf "$tool"
}
bench_compressed_generation gzip .gz 10
bench_compressed_generation xz .xz 10
bench_compressed_generation xz .xz 10 -9
bench_compressed_generation zstd .zst 10
bench_compressed_generation zstd .zst 10 -19
bench_compressed_generation bzip2 .bz2 3
