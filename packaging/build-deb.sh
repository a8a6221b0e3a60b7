#!/usr/bin/env bash
# Builds the Debian packages and leaves them in dist/ (./run package calls
# it): vga-demos (the programs), libvga-demos1 (the shared library) and
# libvga-demos-dev (what building on the library needs), each the install
# component of its name in packaging/CMakeLists.txt. It builds in a
# directory of its own, build-package/, and only what the packages hold, so
# that it never disturbs the build of ./run and ./test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

build=build-package
# Debian's hardening flags; the programs go to /usr/games, where Debian keeps
# the programs of its games section, and the recording module to
# /usr/lib/<multiarch>/vga-demos, which the programs also know as its
# install path. Without the skip, the install would first build everything
# (the tests and benchmarks too).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
        -DVGA_DEMOS_SHARED_PROGRAMS=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j "$jobs" --target package_files

# The packages are made as Debian's own tools make them: each package's tree
# under debian/, its control file from packaging/control through
# dpkg-gencontrol, its library dependencies from dpkg-shlibdeps.
work=$build/deb
rm -rf "$work"
mkdir -p "$work/debian"
cp packaging/control "$work/debian/control"
cp packaging/changelog "$work/debian/changelog"
declare -A component_of=([vga-demos]=programs [libvga-demos1]=runtime [libvga-demos-dev]=dev)
packages=(libvga-demos1 libvga-demos-dev vga-demos)
umask 022
for package in "${packages[@]}"; do
    DESTDIR=$PWD/$work/debian/$package cmake --install "$build" --component "${component_of[$package]}" >/dev/null
done

is_elf() { [ "$(head -c 4 "$1" | tr -d '\0')" = $'\x7fELF' ]; }
# What dh_strip does: no debugging symbols, no notes and comments of the
# compiler; the static library keeps what linking needs, in a deterministic
# archive.
for file in $(find "$work/debian" -type f); do
    case $file in
        *.a) strip --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives "$file" ;;
        *) if is_elf "$file"; then strip --strip-unneeded --remove-section=.comment --remove-section=.note "$file"; fi ;;
    esac
done

version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
major=$(sed -n 's/^Package: libvga-demos\([0-9][0-9]*\)$/\1/p' packaging/control)
# The shared library's dependency information for every package linking it,
# and the trigger that makes the system's linker cache know it.
mkdir -p "$work/debian/libvga-demos1/DEBIAN"
echo "libvga-demos $major libvga-demos$major (>= $version)" >"$work/debian/libvga-demos1/DEBIAN/shlibs"
echo "activate-noawait ldconfig" >"$work/debian/libvga-demos1/DEBIAN/triggers"

mkdir -p dist
rm -f dist/vga-demos_*.deb dist/libvga-demos*.deb
for package in "${packages[@]}"; do
    tree=debian/$package
    mkdir -p "$work/$tree/DEBIAN"
    elf_files=()
    while read -r file; do
        is_elf "$work/$file" && elf_files+=("$file")
    done < <(cd "$work" && find "$tree" -type f ! -name '*.a' ! -path '*/DEBIAN/*' | sort)
    : >"$work/debian/$package.substvars"
    if ((${#elf_files[@]})); then
        (cd "$work" && dpkg-shlibdeps -T"debian/$package.substvars" -Sdebian/libvga-demos1 "${elf_files[@]}")
    fi
    (cd "$work" && dpkg-gencontrol -p"$package" -P"$tree" -T"debian/$package.substvars" -fdebian/files)
    (cd "$work/$tree" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 -r md5sum >DEBIAN/md5sums)
    dpkg-deb --root-owner-group -Zxz --build "$work/$tree" dist/ >/dev/null
done
ls dist/vga-demos_*.deb dist/libvga-demos*.deb
