#!/usr/bin/env bash
# Builds the screen library for Windows with mingw-w64 and packs what a
# mingw-w64 developer needs into dist/vga-demos-dev-VERSION-win64.zip
# (./run package windows calls it after the programs' zip). Unpacked, its
# folder is an install prefix: include/ (the library's headers), bin/ (its
# DLL, with the C and C++ runtimes linked in, and SDL2.dll), lib/ (the
# DLL's import library, the static library, the CMake package VgaDemos and
# vga-demos.pc), with SDL2's and libpng's headers, libraries and package
# files, which the static library and the CMake package's dependencies
# need; doc/ (the developers' manual and the interface reference),
# examples/, the toolchain file that builds them
# (cmake/x86_64-w64-mingw32.cmake, WINDOWS_DEPS set to the folder), the
# project's licence, the copyright file and licenses/ as in the programs'
# zip.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

build=build-windows-package
# The interface reference too where Doxygen is there to make it, as the
# library's install rules do.
targets=(screen_shared screen)
command -v doxygen >/dev/null && targets+=(docs)
build_windows "$build" "${targets[@]}"
version=$(sed -n 's/^project(vga_demos VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=vga-demos-dev-$version-win64
staging=$build/dev-zip/$name
rm -rf "$build/dev-zip"
for component in runtime dev; do
    cmake --install "$build" --prefix "$staging" --component "$component" >/dev/null
done
x86_64-w64-mingw32-strip --strip-unneeded "$staging"/bin/*.dll
x86_64-w64-mingw32-strip --strip-debug "$staging"/lib/*.a

# SDL2 and libpng as scripts/windows-deps.sh built them. Their pkg-config
# files name the folder they were built into: here they find their files
# from their own place, as vga-demos.pc does.
cp "$windows_deps/bin/SDL2.dll" "$staging/bin/"
cp -r "$windows_deps/include/SDL2" "$windows_deps/include/libpng16" "$windows_deps"/include/png*.h "$staging/include/"
cp -L "$windows_deps"/lib/libSDL2.dll.a "$windows_deps"/lib/libSDL2main.a "$windows_deps"/lib/libpng*.a "$staging/lib/"
cp -r "$windows_deps/lib/cmake/SDL2" "$staging/lib/cmake/"
cp -r "$windows_deps/lib/libpng" "$staging/lib/"
for pc in sdl2 libpng libpng16; do
    built_prefix=$(sed -n 's/^prefix=//p' "$windows_deps/lib/pkgconfig/$pc.pc")
    sed "s|$built_prefix|\${pcfiledir}/../..|g" "$windows_deps/lib/pkgconfig/$pc.pc" >"$staging/lib/pkgconfig/$pc.pc"
done

# The examples and the reference, which the install rules put in a Debian
# system's documentation folder, at the top of the folder here, beside the
# developers' manual.
mkdir -p "$staging/doc"
mv "$staging/share/doc/libvga-demos-dev/examples" "$staging/examples"
if [ -d "$staging/share/doc/libvga-demos-dev/reference" ]; then
    mv "$staging/share/doc/libvga-demos-dev/reference" "$staging/doc/reference"
fi
rmdir "$staging/share/doc/libvga-demos-dev" "$staging/share/doc" "$staging/share"
cp docs/writing-a-program.md docs/library.md "$staging/doc/"
mkdir -p "$staging/cmake"
cp cmake/x86_64-w64-mingw32.cmake "$staging/cmake/"
# Text files with the line ends Windows' own editors expect; the licences
# as in the programs' zip.
sed 's/$/\r/' LICENSE >"$staging/LICENSE.txt"
sed 's/$/\r/' packaging/copyright >"$staging/copyright.txt"
mkdir -p "$staging/licenses"
for licence in libsdl2 libpng1.6; do
    sed 's/$/\r/' "$windows_deps/share/licenses/$licence.txt" >"$staging/licenses/$licence.txt"
done
for package in libz-mingw-w64 mingw-w64-common gcc-mingw-w64-base; do
    sed 's/$/\r/' "/usr/share/doc/$package/copyright" >"$staging/licenses/$package.txt"
done
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$build/dev-zip" && zip -q -r -X "../../dist/$name.zip" "$name")
echo "dist/$name.zip"
