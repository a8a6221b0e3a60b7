#!/usr/bin/env bash
# Checks the Windows developer zip as a developer gets it: unpacked into an
# empty folder, it holds the library's headers, its DLL with the import
# library, the static library, the CMake package and the pkg-config file;
# every DLL the library's DLL imports is beside it or one of the system's
# own; and each example, cross-built from the zip's copy with the zip's
# toolchain file and find_package(VgaDemos) against the unpacked folder,
# runs under a brand-new Wine prefix with the zip's DLLs beside it and draws
# the committed picture (examples/*.png) byte for byte.
#
#   tests/windows_dev_zip_test.sh ZIP
set -euo pipefail
if (($# != 1)); then
    echo "usage: $0 ZIP" >&2
    exit 2
fi
zip_file=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/windows_dev_zip.XXXXXX")
export WINEPREFIX=$work_dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH DISPLAY WAYLAND_DISPLAY
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work_dir"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir "$work_dir/unpacked"
(cd "$work_dir/unpacked" && unzip -q "$zip_file")
folder=$(echo "$work_dir"/unpacked/*/)
folder=${folder%/}
for file in include/vga_demos/screen.h include/vga_demos/vga_demos.h include/vga_demos/config.h \
    bin/libvga-demos-1.dll bin/SDL2.dll lib/libvga-demos.dll.a lib/libvga-demos.a \
    lib/cmake/VgaDemos/VgaDemosConfig.cmake lib/cmake/VgaDemos/VgaDemosConfigVersion.cmake \
    lib/pkgconfig/vga-demos.pc cmake/x86_64-w64-mingw32.cmake doc/library.md doc/writing-a-program.md \
    examples/wave.png examples/rings.png \
    LICENSE.txt copyright.txt; do
    [ -f "$folder/$file" ] || fail "the zip has no $file"
done
if grep -rIl -e "$HOME" -e /tmp/ "$folder/lib" >"$work_dir/fixed-paths"; then
    fail "files name a folder of the machine that built them: $(cat "$work_dir/fixed-paths")"
fi

mkdir -p "$WINEPREFIX"
# One server for the prefix's set-up and every run that follows (the
# cleanup ends it), so that no run starts while a server that lingered
# after the last one is going away.
wineserver -p
wineboot -i >/dev/null 2>&1
system_dlls=$'\n'$(ls "$WINEPREFIX/drive_c/windows/system32" | tr '[:upper:]' '[:lower:]')$'\n'
for binary in "$folder"/bin/*.dll; do
    while read -r dll; do
        if [ ! -e "$folder/bin/$dll" ] && [[ $system_dlls != *$'\n'"${dll,,}"$'\n'* ]]; then
            fail "$(basename "$binary") needs $dll, which is neither beside it nor the system's"
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done

for example in c:wave cpp:rings; do
    source=$folder/examples/${example%%:*}
    name=${example#*:}
    build=$work_dir/build-$name
    if ! cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$folder/cmake/x86_64-w64-mingw32.cmake" -DWINDOWS_DEPS="$folder" \
        >"$work_dir/log" 2>&1 || ! cmake --build "$build" >>"$work_dir/log" 2>&1; then
        fail "$name does not build against the zip: $(tail -n 20 "$work_dir/log")"
        continue
    fi
    if [[ $(x86_64-w64-mingw32-objdump -p "$build/$name.exe") != *"DLL Name: libvga-demos-1.dll"* ]]; then
        fail "$name.exe does not link the library's DLL"
    fi
    # As a developer hands the program on: the zip's DLLs beside it.
    cp "$folder"/bin/*.dll "$build/"
    shot=$work_dir/$name.png
    if ! (cd "$build" && SCREEN_OUTPUT=none SCREEN_CLOCK=virtual SCREEN_FRAMES=40 SCREEN_SHOT="$(winepath -w "$shot")" \
        wine "./$name.exe" </dev/null >/dev/null 2>"$work_dir/run.err"); then
        fail "$name.exe did not end normally: $(cat "$work_dir/run.err")"
    elif ! cmp -s "$shot" "$here/../examples/$name.png"; then
        fail "$name.exe drew a picture unlike examples/$name.png"
    else
        echo "$name.exe, built against the zip: the committed picture"
    fi
done

((failures == 0)) || exit 1
echo "the developer zip builds the examples, which draw their pictures under Wine"
