#!/bin/sh
# usage: setup.sh [all | package-native | package-linux-i386]
# Installs the Debian packages that this machine lacks: by default all that the builds, their
# tests, the packages and the benchmarks need; given a package preset, what tests/package.sh needs
# for it. As root it adds the i386 architecture (Wine runs the 32-bit Windows build with its i386
# libraries), updates the package lists and installs what is missing, in one apt-get run;
# otherwise it prints the command that would, and changes nothing. For a package preset it then
# fails, so that its caller stops before it starts rather than at a build error.
set -eu

# The native build and its tests with the compression libraries; the i386 build with googletest's
# sources, which it builds for its target; a Debian package's check (its manual page included).
native_build="g++ libgtest-dev zlib1g-dev liblzma-dev libzstd-dev libbz2-dev"
i386_build="g++-i686-linux-gnu googletest zlib1g-dev:i386 liblzma-dev:i386 libzstd-dev:i386 libbz2-dev:i386"
debian_check="dpkg-dev file lintian man-db"
# All: those, with the tools that logrotate's test compresses with; the manual page check; the
# sanitizer and fuzz builds; the two other cross builds with their emulators and libraries
# (Windows zlib); the Windows zip's test; systemd-analyze for the timer's units; logcheck for its
# tailer's test; strace for the order of the calls that make a run durable; the benchmarks
# (bench/run.sh) alone need the last four.
group=${1:-all}
case "$group" in
  all) packages="cmake $native_build $i386_build $debian_check logrotate xz-utils zstd bzip2 strace groff
    clang libclang-rt-14-dev
    g++-sparc64-linux-gnu qemu-user
    g++-mingw-w64-i686 libz-mingw-w64-dev wine wine32:i386
    unzip systemd logcheck
    hyperfine valgrind logtail time" ;;
  package-native) packages="cmake $native_build $debian_check" ;;
  package-linux-i386) packages="cmake $i386_build $debian_check" ;;
  *) echo "usage: setup.sh [all | package-native | package-linux-i386]" >&2; exit 2 ;;
esac
# What a missing package means to the caller: nothing for all, whose caller runs what it can.
give_up() { [ "$group" = all ] || exit 1; exit 0; }

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup: no dpkg-query, so not Debian: install by hand what these name:" $packages
  give_up
fi

# The SPARC and Windows builds cross-compile the compression libraries from Debian's own source
# packages (cmake/cross_libraries.cmake), which `apt-get source` fetches through deb-src
# entries: the same entries as this machine's deb ones, whatever host they name, with Types:
# deb-src. As root they are written once, and the package lists updated.
sources=/etc/apt/sources.list.d/skerrow-deb-src.sources
deb_src_entries() {
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$sources" ] || continue
    # deb822: each stanza whose Types has deb, again with Types: deb-src.
    awk 'function flush() { if (stanza != "" && deb) printf "%s\n", stanza; stanza = ""; deb = 0 }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { deb = $0 ~ /[[:space:]]deb([[:space:]]|$)/; stanza = stanza "Types: deb-src\n"; next }
      /^#/ { next }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # One-line entries, each as a stanza.
    awk '$1 == "deb" {
      i = 2; options = ""
      if ($2 ~ /^\[/) { for (; $i !~ /\]$/; i++) options = options " " $i; options = options " " $i; i++ }
      printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
      for (j = i + 2; j <= NF; j++) printf " %s", $j
      printf "\n\n" }' "$f"
  done
}
if [ "$(id -u)" = 0 ] && ! apt-get source --print-uris zlib >/dev/null 2>&1; then
  echo "setup: adding deb-src entries in $sources"
  deb_src_entries >"$sources"
  apt-get update -qq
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
  give_up
fi
echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq$missing >/dev/null
