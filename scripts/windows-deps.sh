#!/usr/bin/env bash
# Builds the libraries of the Windows cross build from Debian's own source
# packages with Debian's mingw-w64: SDL2 as a DLL; libpng, GoogleTest, and
# for the recording module giflib, x264 and the few parts of FFmpeg it uses,
# as static libraries (zlib is Debian's libz-mingw-w64-dev); with the
# licences of their source packages. They go into a
# cache outside the checkout, one folder per set of source versions and
# compiler version, built only when missing. Prints that folder, the prefix
# to give the build as WINDOWS_DEPS; the build's output goes to standard
# error.
#
#   scripts/windows-deps.sh [JOBS]
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
sources=(libsdl2 libpng1.6 googletest giflib x264 ffmpeg)
compiler=x86_64-w64-mingw32-g++-posix

# shellcheck source=scripts/source-packages.sh
source scripts/source-packages.sh

add_source_entry
key=$(sources_key "${sources[@]}")
# The way of building is part of the key too: the compiler, the assembler
# of x264 and FFmpeg, and this script, a change to which rebuilds.
key+="gcc-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)+nasm-$(dpkg-query -W -f='${Version}' nasm)"
key+="+$(sha256sum "$script" | cut -c1-12)"
key=${key//[:~]/_}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vga-demos/windows-deps
prefix=$cache/$key
if [ -e "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/windows-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
staging=$work/prefix
toolchain=$PWD/cmake/x86_64-w64-mingw32.cmake

cd "$work"
fetch_sources "${sources[@]}"

configure_and_install() {
    local source_dir=$1
    shift
    cmake -S "$source_dir" -B "$source_dir-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$staging" -DWINDOWS_DEPS="$staging" "$@" >&2
    cmake --build "$source_dir-build" -j "$jobs" >&2
    cmake --install "$source_dir-build" >&2
}

echo "== SDL2" >&2
configure_and_install "$(echo libsdl2-*/)" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
echo "== libpng" >&2
configure_and_install "$(echo libpng1.6-*/)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
echo "== GoogleTest" >&2
configure_and_install "$(echo googletest-*/)" -DBUILD_GMOCK=OFF

# giflib's makefile builds its utilities and manuals too: the library's
# own files are compiled here.
echo "== giflib" >&2
(
    cd "$(echo giflib-*/)"
    for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
        x86_64-w64-mingw32-gcc-posix -O2 -c "$file.c" -o "$file.o"
    done
    mkdir -p "$staging/lib" "$staging/include"
    x86_64-w64-mingw32-gcc-ar-posix rcs "$staging/lib/libgif.a" ./*.o
    cp gif_lib.h "$staging/include/"
) >&2

# Only the encoder's library: 8-bit 4:2:0, no reading of other files. Its
# assembly, as in Debian's own build, gives the same pictures as the native
# library's.
echo "== x264" >&2
(
    cd "$(echo x264-*/)"
    CC=x86_64-w64-mingw32-gcc-posix ./configure --host=x86_64-w64-mingw32 --cross-prefix=x86_64-w64-mingw32- \
        --prefix="$staging" --enable-static --disable-cli --disable-opencl --disable-avs --disable-swscale \
        --disable-lavf --disable-ffms --disable-gpac --disable-lsmash --bit-depth=8 --chroma-format=420
    make -j "$jobs"
    make install-lib-static
) >&2

# Only what the recording module uses: the Matroska and MP4 writers, the
# file protocol, the H.264 encoder through x264, the colour conversion and
# zlib; nothing found on the build machine by itself.
echo "== FFmpeg" >&2
(
    source_dir=$(realpath ffmpeg-*/)
    mkdir build-ffmpeg
    cd build-ffmpeg
    PKG_CONFIG_LIBDIR="$staging/lib/pkgconfig" "$source_dir/configure" --prefix="$staging" \
        --enable-cross-compile --target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32- \
        --cc=x86_64-w64-mingw32-gcc-posix --pkg-config=pkg-config --pkg-config-flags=--static \
        --enable-static --disable-shared --disable-autodetect --enable-w32threads --enable-zlib \
        --enable-gpl --enable-libx264 --disable-everything --disable-programs --disable-doc --disable-debug \
        --disable-network --disable-avdevice --disable-avfilter --disable-postproc --disable-swresample \
        --enable-muxer=matroska,mp4 --enable-protocol=file --enable-encoder=libx264
    make -j "$jobs"
    make install
) >&2
# pkg-config's files name the prefix they were built for; the cache's
# folder is their home.
sed -i "s|$staging|$prefix|g" "$staging"/lib/pkgconfig/*.pc

# Their licences travel with the programs they are linked into.
mkdir -p "$staging/share/licenses"
for package in "${sources[@]}"; do
    cp "$(echo "$package"-*/)debian/copyright" "$staging/share/licenses/$package.txt"
done

touch "$staging/.complete"
mkdir -p "$cache"
rm -rf "$prefix"
mv "$staging" "$prefix"
echo "$prefix"
