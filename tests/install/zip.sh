#!/bin/sh
# usage: zip.sh CPACK BUILD_DIR SOURCE_DIR VERSION WINE...
# Packs the Windows build into its zip with CPack, unpacks it as a user would and runs the
# skerrow.exe it holds under Wine (the command WINE...) twice on a log beside it.
set -eu
cpack=$1 build=$2 source=$3 version=$4
shift 4
command -v unzip >/dev/null || { echo "unzip is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "zip: $*" >&2; exit 1; }

"$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$tmp" >/dev/null
name=skerrow-$version-win32
[ -f "$tmp/$name.zip" ] || fail "no $name.zip"
unzip -Z1 "$tmp/$name.zip" | sort > "$tmp/entries"
printf '%s\n' "$name/COPYRIGHT" "$name/LICENSE" "$name/README.md" "$name/skerrow.exe" | diff -u - "$tmp/entries" ||
  fail "unexpected entries"
unzip -q "$tmp/$name.zip" -d "$tmp/unpacked"
cd "$tmp/unpacked/$name"
cmp README.md "$source/README.md" || fail "README.md differs"
cmp LICENSE "$source/LICENSE" || fail "LICENSE differs"
cmp COPYRIGHT "$source/packaging/copyright" || fail "COPYRIGHT differs"

status=0
"$@" skerrow.exe -h > "$tmp/help" || status=$?
[ "$status" = 64 ] || fail "skerrow.exe -h exited with $status"
grep -q "^Version: $version" "$tmp/help" || fail "the help does not say Version: $version"

# The first run prints the whole log, CR LF kept, and records its end; the next prints only what
# was appended.
printf 'one\r\ntwo\n' > app.log
"$@" skerrow.exe -l app.log > "$tmp/out"
printf 'one\r\ntwo\n' | cmp - "$tmp/out" || fail "first run printed something else"
printf 'three\n' >> app.log
"$@" skerrow.exe -l app.log > "$tmp/out"
printf 'three\n' | cmp - "$tmp/out" || fail "second run printed something else"
# Windows record: position and size, each 8 bytes little-endian.
set -- $(od -A n -t u8 --endian=little offset.app.log)
[ "$*" = "15 15" ] || fail "offset record: $*"
echo "zip: $name.zip holds skerrow.exe, README.md and LICENSE; the program runs from it"
