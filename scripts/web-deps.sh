#!/usr/bin/env bash
# Builds zlib and libpng for the browser build from Debian's own source
# packages with Debian's emcc, as static libraries with their headers and the
# licences of their source packages, so that the pages write the same PNG
# bytes as the native programs, which link Debian's builds of the same
# sources. They go into a cache outside the checkout, one folder per set of
# source versions and compiler version, built only when missing. Prints that
# folder, the prefix to give the build as WEB_DEPS; the build's output goes to
# standard error.
#
#   scripts/web-deps.sh [JOBS]
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
sources=(zlib libpng1.6)
# shellcheck source=scripts/source-packages.sh
source scripts/source-packages.sh

add_source_entry
key=$(sources_key "${sources[@]}")
key+="emscripten-$(dpkg-query -W -f='${Version}' emscripten)+$(sha256sum "$script" | cut -c1-12)"
key=${key//[:~]/_}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vga-demos/web-deps
prefix=$cache/$key
if [ -e "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/web-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
staging=$work/prefix
mkdir -p "$staging/include" "$staging/lib" "$staging/share/licenses"

cd "$work"
fetch_sources "${sources[@]}"

# Compiles the given C files of a source folder into one static library,
# for size: the pages load them, and saving a picture takes no time to
# speak of. The compiler's choices change none of the bytes they encode.
compile_library() {
    local source_dir=$1 library=$2
    shift 2
    (cd "$source_dir" && printf '%s\n' "$@" | xargs -P "$jobs" -n 1 emcc -Os -I. -I"$staging/include" -c >&2)
    local objects=() file
    for file in "$@"; do
        objects+=("$source_dir/${file%.c}.o")
    done
    emar rcs "$staging/lib/$library" "${objects[@]}" >&2
}

echo "== zlib" >&2
zlib_dir=$(echo "$work"/zlib-*/)
zlib_dir=${zlib_dir%/}
cp "$zlib_dir/zlib.h" "$zlib_dir/zconf.h" "$staging/include/"
compile_library "$zlib_dir" libz.a adler32.c compress.c crc32.c deflate.c infback.c inffast.c inflate.c inftrees.c \
    trees.c uncompr.c zutil.c

echo "== libpng" >&2
png_dir=$(echo "$work"/libpng1.6-*/)
png_dir=${png_dir%/}
# The configuration Debian's build generates from the defaults, which the
# prebuilt one is, but for the zlib version it was built against.
zlib_vernum=$(awk '$2 == "ZLIB_VERNUM" {print $3; exit}' "$zlib_dir/zlib.h")
sed "s/^#define PNG_ZLIB_VERNUM 0 .*/#define PNG_ZLIB_VERNUM $zlib_vernum/" "$png_dir/scripts/pnglibconf.h.prebuilt" \
    >"$png_dir/pnglibconf.h"
grep -q "PNG_ZLIB_VERNUM $zlib_vernum" "$png_dir/pnglibconf.h"
cp "$png_dir/png.h" "$png_dir/pngconf.h" "$png_dir/pnglibconf.h" "$staging/include/"
compile_library "$png_dir" libpng.a png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c \
    pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c

# Their licences travel with the pages they are linked into.
for package in "${sources[@]}"; do
    cp "$(echo "$package"-*/)debian/copyright" "$staging/share/licenses/$package.txt"
done

touch "$staging/.complete"
mkdir -p "$cache"
rm -rf "$prefix"
mv "$staging" "$prefix"
echo "$prefix"
