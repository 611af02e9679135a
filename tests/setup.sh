#!/bin/sh
# Installs the Debian packages that the builds, their tests, the packages and the benchmarks need
# and this machine lacks. As root it adds the i386 architecture (Wine runs the 32-bit Windows
# build with its i386 libraries), updates the package lists and installs what is missing, in one
# apt-get run; otherwise it prints the command that would, and changes nothing.
set -eu

# The native build and its tests with the compression libraries, and the tools that logrotate's
# test compresses with; the Debian package and the manual page checks; the sanitizer and fuzz
# builds; the three cross builds with their emulators and libraries (i386 all four, Windows zlib);
# the Windows zip's test; systemd-analyze for the timer's units; logcheck for its tailer's test;
# strace for the order of the calls that make a run durable; the benchmarks (bench/run.sh) alone
# need the last four.
packages="cmake g++ libgtest-dev googletest zlib1g-dev liblzma-dev libzstd-dev libbz2-dev logrotate
  xz-utils zstd bzip2 strace
  dpkg-dev file lintian groff man-db
  clang libclang-rt-14-dev
  g++-i686-linux-gnu zlib1g-dev:i386 liblzma-dev:i386 libzstd-dev:i386 libbz2-dev:i386
  g++-sparc64-linux-gnu qemu-user
  g++-mingw-w64-i686 libz-mingw-w64-dev wine wine32:i386
  unzip systemd logcheck
  hyperfine valgrind logtail time"

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup: no dpkg-query, so not Debian: install by hand what these name:" $packages
  exit 0
fi

# Installed packages by name, the native ones also as NAME:ARCH, as dpkg-query names each
# package that is installed for several architectures.
native=$(dpkg --print-architecture)
installed=$(dpkg-query --show --showformat '${binary:Package} ${db:Status-Status}\n' |
  awk -v native=":$native" '$2 == "installed" { print $1; sub(native "$", "", $1); print $1 }')
missing=""
for package in $packages; do
  printf '%s\n' "$installed" | grep -qxF "$package" || missing="$missing $package"
done
[ -n "$missing" ] || exit 0

command="apt-get update && apt-get install -y$missing"
case "$missing" in
  *:i386*) command="dpkg --add-architecture i386 && $command" ;;
esac
if [ "$(id -u)" != 0 ]; then
  echo "setup: missing:$missing"
  echo "setup: not root, so these stay missing; as root run: $command"
  exit 0
fi
echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq$missing >/dev/null
