#!/usr/bin/env bash
# Builds the Debian package and leaves it in dist/ (./run package calls it).
# It builds in a directory of its own, build-package/, and only what the
# package holds, so that it never disturbs the build of ./run and ./test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

build=build-package
# Debian's hardening flags; the programs go to /usr/games, where Debian keeps
# the programs of its games section, and the recording module to
# /usr/lib/<multiarch>/vga-demos, which the programs also know as its
# install path. Without the skip, cpack would first
# build everything (the tests and benchmarks too) one file at a time.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
        -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j "$jobs" --target quellmar dravento orbelune install_files
rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >/dev/null
mkdir -p dist
rm -f dist/vga-demos_*.deb
cp "$build"/cpack/vga-demos_*.deb dist/
ls dist/vga-demos_*.deb
