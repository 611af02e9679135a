#!/bin/sh
# Installs what the tests need and this machine lacks (as root; otherwise it says what is
# missing), then configures, builds and tests every deliverable whose compiler and emulator this
# machine has, one workflow preset each, and says how long each took and which ones it could not
# run.
set -eu
cd "$(dirname "$0")/.."
sh tests/setup.sh

report=""

# run PRESET TOOL...: the workflow preset, when every tool it needs is installed.
run() {
  preset=$1
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      report="$report$preset: not run, no $tool on this machine
"
      return 0
    fi
  done
  start=$(date +%s)
  cmake --workflow --preset "$preset"
  report="$report$preset: passed in $(($(date +%s) - start)) s
"
}

run native g++
run linux-i386 i686-linux-gnu-g++
run sparc64-solaris sparc64-linux-gnu-g++ qemu-sparc64
run windows-i686 i686-w64-mingw32-g++-posix wine
printf '%s' "$report"
