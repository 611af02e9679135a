#!/bin/sh
# usage: package.sh PRESET (native or linux-i386)
# Builds the Debian package of a Linux build, checks it with lintian, installs it with dpkg, runs
# the installed skerrow on a log, and removes the package again. What the build and the checks
# need is installed first, as root, or named (tests/setup.sh). Installing needs root: without it
# the package is only built and checked. The i386 package installs on amd64 once dpkg knows the
# i386 architecture (tests/setup.sh adds it).
set -eu
cd "$(dirname "$0")/.."
preset=$1

fail() { echo "package: $*" >&2; exit 1; }

case "$preset" in
  native) arch=$(dpkg --print-architecture) ;;
  linux-i386) arch=i386 ;;
  *) fail "no Debian package for the preset $preset" ;;
esac
sh tests/setup.sh "package-$preset" || fail "the packages named above are missing"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
cpack --preset "$preset"
version=$(sed -n 's/^project(skerrow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dir=build/$preset/package
deb=$dir/skerrow_${version}-1_${arch}.deb
[ -f "$deb" ] || fail "no $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = skerrow ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -gt 1 ] || fail "no extended Description"

dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort > "$dir/files"
sort > "$dir/files.expected" <<'EOF'
./usr/bin/skerrow
./usr/libexec/skerrow/logtail
./usr/share/doc/skerrow/README.md
./usr/share/doc/skerrow/changelog.Debian.gz
./usr/share/doc/skerrow/copyright
./usr/share/doc/skerrow/guide.md
./usr/share/doc/skerrow/examples/skerrow@.service
./usr/share/doc/skerrow/examples/skerrow@.timer
./usr/share/lintian/overrides/skerrow
./usr/share/man/man1/skerrow.1.gz
EOF
diff -u "$dir/files.expected" "$dir/files" || fail "unexpected contents"
# Two maintainer scripts, which only make and remove directories: installing the package enables
# no unit and starts nothing.
members=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sort | tr '\n' ' ')
[ "$members" = "./control ./md5sums ./postinst ./postrm " ] || fail "control members: $members"

lintian --fail-on error,warning "$deb"
echo "package: $deb built, lintian reports no error or warning"

if [ "$(id -u)" != 0 ]; then
  echo "package: not root, so not installed"
  exit 0
fi
if dpkg-query --show skerrow >/dev/null 2>&1; then
  fail "skerrow is installed already; remove it first"
fi
for dir in /var/lib/skerrow /var/log/skerrow; do
  [ ! -e "$dir" ] || fail "$dir is there before the package is installed; remove it first"
done

tmp=$(mktemp -d)
trap 'dpkg --purge skerrow >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
dpkg --install "$deb"
[ "$(dpkg-query --show --showformat '${Architecture}' skerrow)" = "$arch" ] ||
  fail "installed for another architecture"
dpkg-query --listfiles skerrow > "$tmp/installed"
for dir in /var/lib/skerrow /var/log/skerrow; do
  [ "$(stat -c '%U:%G %a' "$dir")" = "root:root 700" ] || fail "$dir is $(stat -c '%U:%G %a' "$dir")"
done
[ -x /usr/libexec/skerrow/logtail ] || fail "no logcheck tailer /usr/libexec/skerrow/logtail"
[ "$(command -v skerrow)" = /usr/bin/skerrow ] || fail "skerrow is not /usr/bin/skerrow"
[ "$(man -w skerrow)" = /usr/share/man/man1/skerrow.1.gz ] || fail "man -w skerrow: $(man -w skerrow)"
status=0
skerrow -h > "$tmp/help" || status=$?
[ "$status" = 64 ] || fail "skerrow -h exited with $status"
grep -qx "Version: $version" "$tmp/help" || fail "the help does not say Version: $version"

# The first run prints the whole log and records its end; the next prints only what was appended.
printf 'one\ntwo\n' > "$tmp/app.log"
skerrow -l "$tmp/app.log" > "$tmp/out"
printf 'one\ntwo\n' | cmp - "$tmp/out" || fail "first run printed something else"
printf 'three\n' >> "$tmp/app.log"
skerrow -l "$tmp/app.log" > "$tmp/out"
printf 'three\n' | cmp - "$tmp/out" || fail "second run printed something else"
# Linux record: inode number, position, eight zero bytes, size, each 8 bytes little-endian.
[ "$(stat -c %s "$tmp/offset.app.log")" = 32 ] || fail "offset file is not 32 bytes long"
[ "$(stat -c %a "$tmp/offset.app.log")" = 660 ] || fail "offset file mode is not 0660"
set -- $(od -A n -t u8 --endian=little "$tmp/offset.app.log")
[ "$1 $2 $3 $4" = "$(stat -c %i "$tmp/app.log") 14 0 14" ] || fail "offset record: $*"
echo "package: installed skerrow printed the log and kept its place"

# The README's cron line wants /var/lib/skerrow to be there: its first run must not fail.
skerrow -s -l "$tmp/app.log" -o /var/lib/skerrow/app > "$tmp/out" || fail "no offset file in /var/lib/skerrow"
# Removing keeps the directories and what is in them; purging removes them once they are empty.
dpkg --remove skerrow
[ -f /var/lib/skerrow/app ] || fail "removing the package took /var/lib/skerrow/app"
dpkg --purge skerrow
[ -f /var/lib/skerrow/app ] || fail "purging the package took an offset file that was left"
[ ! -e /var/log/skerrow ] || fail "purging left the empty /var/log/skerrow"
rm /var/lib/skerrow/app
dpkg --install "$deb" > /dev/null

dpkg --purge skerrow
if dpkg-query --show skerrow >/dev/null 2>&1; then fail "skerrow is still known to dpkg"; fi
# Shared directories such as /usr/share/man stay; nothing of skerrow's own may.
while read -r path; do
  case "$path" in *skerrow*) [ ! -e "$path" ] || fail "$path is left after removal" ;; esac
done < "$tmp/installed"
for dir in /var/lib/skerrow /var/log/skerrow; do
  [ ! -e "$dir" ] || fail "$dir is left after purging"
done
echo "package: removed cleanly"
