#!/bin/sh
# usage: cross_libraries.sh PREFIX TOOLCHAIN_FILE CC AR
# Cross-compiles zlib, liblzma, libzstd and libbz2 as static archives into PREFIX (include/ and
# lib/), from Debian's own source packages, which `apt-get source` fetches for the purpose
# (tests/setup.sh adds the deb-src entries it needs). Everything is made in PREFIX.partial, which
# becomes PREFIX only when all four are in it, so an interrupted build starts again, and builds of
# two targets side by side share nothing.
set -eu
prefix=$1 toolchain=$2 cc=$3 ar=$4
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

work="$prefix.partial"
sources="$work/sources"
rm -rf "$work"
mkdir -p "$sources" "$work/include" "$work/lib" "$work/objects"
( cd "$sources" && apt-get source -qq zlib xz-utils libzstd bzip2 >/dev/null ) || {
  echo "cross_libraries: apt-get source failed: run tests/setup.sh as root for the deb-src entries" >&2
  exit 1
}
only() { for d in "$sources"/$1; do [ -d "$d" ] && echo "$d" && return; done; echo "no $1 in $sources" >&2; exit 1; }
zlib=$(only 'zlib-*') xz=$(only 'xz-utils-*') zstd=$(only 'libzstd-*') bzip2=$(only 'bzip2-*')

# archive NAME DIR CFLAGS FILE...: FILEs of DIR compiled in parallel into lib/libNAME.a.
archive() {
  name=$1 dir=$2 flags=$3
  shift 3
  mkdir -p "$work/objects/$name"
  for f in "$@"; do echo "$f"; done |
    xargs -P "$jobs" -I{} sh -c 'o="$1/$(echo "$2" | tr / _).o"; $3 -O2 $4 -c "$5/$2" -o "$o"' \
      sh "$work/objects/$name" {} "$cc" "$flags" "$dir"
  "$ar" rcs "$work/lib/lib$name.a" "$work/objects/$name"/*.o
}

# zlib and libbz2: their C files as their own makefiles list them.
archive z "$zlib" "" adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c \
  inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
cp "$zlib/zlib.h" "$zlib/zconf.h" "$work/include/"
archive bz2 "$bzip2" "-D_FILE_OFFSET_BITS=64" blocksort.c huffman.c crctable.c randtable.c \
  compress.c decompress.c bzlib.c
cp "$bzip2/bzlib.h" "$work/include/"
# libzstd: every file of its single-threaded library; the assembly is for x86-64 alone.
( cd "$zstd/lib" && ls common/*.c compress/*.c decompress/*.c ) >"$work/zstd.files"
# shellcheck disable=SC2046
archive zstd "$zstd/lib" "-DZSTD_DISABLE_ASM -I$zstd/lib -I$zstd/lib/common" $(cat "$work/zstd.files")
cp "$zstd/lib/zstd.h" "$zstd/lib/zstd_errors.h" "$zstd/lib/zdict.h" "$work/include/"
# liblzma: through xz's own CMake build.
cmake -S "$xz" -B "$work/xz" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=OFF >"$work/xz.log" 2>&1 ||
  { cat "$work/xz.log" >&2; exit 1; }
cmake --build "$work/xz" --target liblzma -j "$jobs" >>"$work/xz.log" 2>&1 || { cat "$work/xz.log" >&2; exit 1; }
cp "$work/xz/liblzma.a" "$work/lib/"
cp -R "$xz/src/liblzma/api/lzma.h" "$xz/src/liblzma/api/lzma" "$work/include/"

rm -rf "$sources" "$work/objects" "$work/xz" "$work/zstd.files" "$work/xz.log"
rm -rf "$prefix"
mv "$work" "$prefix"
