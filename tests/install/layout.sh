#!/bin/sh
# usage: layout.sh BUILD_DIR SOURCE_DIR
# Installs the build into a fresh prefix and checks that every file lands where GNUInstallDirs
# puts it, with the bytes of its source.
set -eu
build=$1 source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cd "$tmp/prefix"
find . -type f | sort > "$tmp/files"
printf '%s\n' ./bin/skerrow ./share/doc/skerrow/LICENSE ./share/doc/skerrow/README.md ./share/doc/skerrow/guide.md \
  ./share/doc/skerrow/examples/skerrow@.service ./share/doc/skerrow/examples/skerrow@.timer \
  ./share/man/man1/skerrow.1.gz ./libexec/skerrow/logtail | sort | diff -u - "$tmp/files" || fail "unexpected files"

[ -x bin/skerrow ] || fail "bin/skerrow is not executable"
gzip -dc share/man/man1/skerrow.1.gz | cmp - "$source/man/skerrow.1" || fail "man page differs"
cmp share/doc/skerrow/README.md "$source/README.md" || fail "README.md differs"
cmp share/doc/skerrow/guide.md "$source/doc/guide.md" || fail "guide.md differs"
cmp share/doc/skerrow/LICENSE "$source/LICENSE" || fail "LICENSE differs"
[ -x libexec/skerrow/logtail ] || fail "libexec/skerrow/logtail is not executable"
cmp libexec/skerrow/logtail "$source/packaging/logcheck/logtail" || fail "libexec/skerrow/logtail differs"
for unit in skerrow@.service skerrow@.timer; do
  cmp "share/doc/skerrow/examples/$unit" "$source/packaging/systemd/$unit" || fail "$unit differs"
done
echo "install: the program, logcheck's tailer, its manual page, README.md, guide.md, LICENSE and the systemd examples are in place"
