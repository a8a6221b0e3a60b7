#!/usr/bin/env bash
# Builds the libraries of the Windows cross build from Debian's own source
# packages with Debian's mingw-w64: SDL2 as a DLL, libpng and GoogleTest as
# static libraries (zlib is Debian's libz-mingw-w64-dev), with the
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
sources=(libsdl2 libpng1.6 googletest)
compiler=x86_64-w64-mingw32-g++-posix

sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)

# A deb-src entry for bookworm main, from the same archive as the machine's
# own deb entries, so that apt-get source finds the source packages.
add_source_entry() {
    local entry=/etc/apt/sources.list.d/vga-demos-sources.sources
    [ -e "$entry" ] && return 0
    local archive
    archive=$(grep -hs -E '^URIs:' /etc/apt/sources.list.d/*.sources | awk '$2 ~ /debian\/?$/ {print $2; exit}' || true)
    if [ -z "$archive" ]; then
        archive=$(grep -hs -E '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
            awk '{for (i = 2; i <= NF; i++) if ($i !~ /^\[/) {print $i; exit}}' | grep -m1 -E 'debian/?$' || true)
    fi
    if [ -z "$archive" ]; then
        echo "no Debian archive found among the apt sources" >&2
        exit 1
    fi
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$archive" | "${sudo[@]}" tee "$entry" >/dev/null
    # Another stage of ./test may hold apt's lists for a while.
    local attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10 11 12; do
        "${sudo[@]}" apt-get update -q >&2 && return 0
        sleep 5
    done
    "${sudo[@]}" apt-get update -q >&2
}

source_version() {
    apt-cache showsrc "$1" | awk '$1 == "Version:" {print $2; exit}'
}

add_source_entry
key=""
for package in "${sources[@]}"; do
    version=$(source_version "$package")
    if [ -z "$version" ]; then
        echo "no source package $package" >&2
        exit 1
    fi
    key+="$package-$version+"
done
# The way of building is part of the key too: a change to this script
# rebuilds.
key+="gcc-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)+$(sha256sum "$script" | cut -c1-12)"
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
for package in "${sources[@]}"; do
    echo "== source of $package" >&2
    apt-get source -q "$package" >&2
done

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
