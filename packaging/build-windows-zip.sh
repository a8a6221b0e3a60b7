#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and packs them into
# dist/vga-demos-VERSION-win64.zip (./run package windows calls it): the
# three programs, SDL2.dll and the recording module recording.dll beside
# them (everything else is linked in), the README for Windows users, the project's
# licence, the copyright file, and in licenses/ the Debian copyright files
# of SDL2 and of what is linked in (libpng, zlib, giflib, x264, FFmpeg, the
# mingw-w64 runtime with winpthreads, GCC's runtime), whose licences ask for
# their notices to travel with the binaries, and the GNU licences under
# which the recording module, with x264 and FFmpeg in it, is distributed.
# Unpacked anywhere, the programs run from that folder; nothing is
# installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

build=build-windows-package
build_windows "$build" quellmar dravento orbelune screen_recording
version=$(sed -n 's/^project(vga_demos VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vga-demos-$version-win64
staging=$build/zip/$name
rm -rf "$build/zip"
mkdir -p "$staging/licenses"
cp "$build"/bin/{quellmar,dravento,orbelune}.exe "$build/bin/recording.dll" "$windows_deps/bin/SDL2.dll" "$staging/"
x86_64-w64-mingw32-strip --strip-unneeded "$staging"/*.exe "$staging"/*.dll
# Text files with the line ends Windows' own editors expect; the README,
# written for Windows users, also with the byte-order mark that tells
# those editors it is UTF-8.
printf '\xEF\xBB\xBF' >"$staging/README.txt"
sed 's/$/\r/' packaging/windows/README.txt >>"$staging/README.txt"
sed 's/$/\r/' LICENSE >"$staging/LICENSE.txt"
sed 's/$/\r/' packaging/copyright >"$staging/copyright.txt"
for licence in libsdl2 libpng1.6 giflib x264 ffmpeg; do
    sed 's/$/\r/' "$windows_deps/share/licenses/$licence.txt" >"$staging/licenses/$licence.txt"
done
# zlib, the mingw-w64 C runtime and winpthreads, and libstdc++ and libgcc,
# as Debian's packages of them state their licences.
for package in libz-mingw-w64 mingw-w64-common gcc-mingw-w64-base; do
    sed 's/$/\r/' "/usr/share/doc/$package/copyright" >"$staging/licenses/$package.txt"
done
for licence in GPL-2 LGPL-2.1; do
    sed 's/$/\r/' "/usr/share/common-licenses/$licence" >"$staging/licenses/$licence.txt"
done
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$build/zip" && zip -q -r -X "../../dist/$name.zip" "$name")
echo "dist/$name.zip"
