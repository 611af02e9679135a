#!/bin/sh
# Installs what the tests need and this machine lacks (as root; otherwise it says what is
# missing), then configures, builds and tests every deliverable whose compiler and emulator this
# machine has, one workflow preset each, side by side as far as the machine has the cores (one
# workflow per four), each in its own build tree with its output in build/logs/PRESET.log, and
# then the Linux builds' rotation stress tests, two at a time on the otherwise idle machine. It shows
# the whole log of each workflow that failed, then, for each build in the order the builds
# finished, how long it took and how many tests ran, passed, were skipped (their reasons grouped)
# and failed, and which builds it could not run; it fails when one failed.
set -eu
cd "$(dirname "$0")/.."
sh tests/setup.sh

logs=build/logs
mkdir -p "$logs"
cores=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
slots=$(((cores + 3) / 4))
presets="" started=0

# finished: how many of the workflows started so far have ended.
finished() {
  n=0
  for p in $presets; do [ -e "$logs/$p.result" ] && n=$((n + 1)); done
  echo $n
}

# run PRESET TOOL...: starts the workflow preset in the background, when every tool it needs is
# installed, once fewer workflows than the machine has slots for are running. Its part of the
# summary goes to build/logs/PRESET.result when it ends, and its name to build/logs/finished.
run() {
  preset=$1
  shift
  rm -f "$logs/$preset.result" "build/$preset/junit.xml"
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "$preset: not run, no $tool on this machine" > "$logs/$preset.result"
      return 0
    fi
  done
  while [ $((started - $(finished))) -ge "$slots" ]; do sleep 1; done
  presets="$presets $preset" started=$((started + 1))
  echo "all: $preset started, its output in $logs/$preset.log"
  (
    start=$(date +%s)
    if cmake --workflow --preset "$preset" > "$logs/$preset.log" 2>&1; then
      outcome=passed
    else
      outcome=FAILED
    fi
    { echo "$preset: $outcome in $(($(date +%s) - start)) s, $(sh tests/summary.sh "build/$preset/junit.xml")"
    } > "$logs/$preset.result.new"
    mv "$logs/$preset.result.new" "$logs/$preset.result"
    echo "$preset" >> "$logs/finished"
  ) &
}

# The slowest first, so that it is never the one left waiting for a slot.
: > "$logs/finished"
run sparc64-solaris sparc64-linux-gnu-g++ qemu-sparc64
run windows-i686 i686-w64-mingw32-g++-posix wine
run linux-i386 i686-linux-gnu-g++
run native g++
wait

# stress PRESET: the rotation stress tests of a Linux build that was built, once the builds are
# done, as the rotator needs a machine that no other build loads; its part of the summary goes
# to build/logs/PRESET-stress.result.
stress() {
  grep -qx "$1" "$logs/finished" || return 0
  echo "all: $1-stress started, its output in $logs/$1-stress.log"
  rm -f "build/$1/junit-stress.xml"
  start=$(date +%s)
  if ctest --preset "$1-stress" > "$logs/$1-stress.log" 2>&1; then outcome=passed; else outcome=FAILED; fi
  echo "$1 stress: $outcome in $(($(date +%s) - start)) s, $(sh tests/summary.sh "build/$1/junit-stress.xml")" \
    > "$logs/$1-stress.result"
  echo "$1-stress" >> "$logs/finished"
}
stress native &
stress linux-i386 &
wait

status=0
for preset in native linux-i386 sparc64-solaris windows-i686 native-stress linux-i386-stress; do
  if [ -e "$logs/$preset.result" ] && grep -q ': FAILED in ' "$logs/$preset.result"; then
    echo "all: the output of $preset, whole:"
    cat "$logs/$preset.log"
    status=1
  fi
done
# The builds that ran, in the order they finished, then those that could not run.
for preset in $(cat "$logs/finished"); do cat "$logs/$preset.result"; done
for preset in native linux-i386 sparc64-solaris windows-i686; do
  grep -qx "$preset" "$logs/finished" || cat "$logs/$preset.result"
done
exit $status
