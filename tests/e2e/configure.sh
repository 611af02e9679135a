#!/bin/sh
# usage: configure.sh SOURCE_DIR
# Configures the program with one compression library hidden at a time: the configuration fails
# and names the Debian package that holds the library and the option that builds without it;
# with that option it succeeds and says which formats the build reads.
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# package (as CMake's find module names it), option, Debian package, the formats read without it
for row in ZLIB:ZLIB:zlib1g-dev:"xz, zstd, bzip2" LibLZMA:LZMA:liblzma-dev:"gzip, zstd, bzip2" \
           BZip2:BZIP2:libbz2-dev:"gzip, xz, zstd"; do
  package=${row%%:*} rest=${row#*:}
  option=${rest%%:*} rest=${rest#*:}
  debian=${rest%%:*} read=${rest#*:}
  hidden="-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON"
  if cmake -S "$src" -B "$tmp/$package" -DBUILD_TESTING=OFF "$hidden" >"$tmp/out" 2>"$tmp/err"; then
    echo "configure: succeeded without $package"
    fail=1
  elif ! tr '\n' ' ' <"$tmp/err" | grep -q "install $debian, or configure with -DSKERROW_$option=OFF"; then
    echo "configure: the failure without $package names neither $debian nor -DSKERROW_$option=OFF:"
    cat "$tmp/err"
    fail=1
  fi
  rm -rf "${tmp:?}/$package"
  if ! cmake -S "$src" -B "$tmp/$package" -DBUILD_TESTING=OFF "$hidden" "-DSKERROW_$option=OFF" >"$tmp/out" 2>"$tmp/err"; then
    echo "configure: -DSKERROW_$option=OFF did not build without $package:"
    cat "$tmp/err"
    fail=1
  elif ! grep -q "Compressed rolled logs read: $read;" "$tmp/out"; then
    echo "configure: without $package, not \"$read\" read:"
    cat "$tmp/out"
    fail=1
  fi
  rm -rf "${tmp:?}/$package"
done
exit $fail
