#!/usr/bin/env bash
# examples_test.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary
# prefix and builds each program of examples/ from outside the tree against
# it, with its CMake file (the shared library) and its Makefile through
# pkg-config (shared and static), runs each build headless and compares its
# picture with the one beside the examples.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null
pc_dir=$(dirname "$(find "$prefix" -name vga-demos.pc)")
library_dir=$(dirname "$(find "$prefix" -name 'libvga-demos.so.1')")

# check NAME WAY PROGRAM: runs it headless for 40 frames; its picture must
# be the committed one.
check() {
    local name=$1 way=$2 program=$3
    local shot=$work/$name-$way.png
    if ! env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$library_dir" SCREEN_OUTPUT=none SCREEN_CLOCK=virtual \
        SCREEN_FRAMES=40 SCREEN_SHOT="$shot" "$program" </dev/null >/dev/null; then
        fail "$name ($way) did not end normally"
    elif ! cmp -s "$shot" "$source/examples/$name.png"; then
        fail "$name ($way) drew a picture unlike examples/$name.png"
        cp "$shot" "$build/$name-$way-ACTUAL.png"
    fi
}

for example in c:wave cpp:rings; do
    folder=${example%%:*}
    name=${example#*:}
    cp -r "$source/examples/$folder" "$work/$folder"

    if cmake -S "$work/$folder" -B "$work/$folder-cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 &&
        cmake --build "$work/$folder-cmake" >>"$work/log" 2>&1; then
        if ldd "$work/$folder-cmake/$name" | grep -q libvga-demos.so.1; then
            check "$name" cmake "$work/$folder-cmake/$name"
        else
            fail "$name (cmake) does not link the shared library"
        fi
    else
        fail "$name does not build with CMake: $(tail -20 "$work/log")"
    fi

    for way in shared static; do
        static=
        [ "$way" = static ] && static=1
        make -s -C "$work/$folder" clean >/dev/null
        if PKG_CONFIG_PATH="$pc_dir" make -s -C "$work/$folder" STATIC="$static" >"$work/log" 2>&1; then
            linked=$(ldd "$work/$folder/$name" | grep -c libvga-demos || true)
            if [ "$way" = shared ] && [ "$linked" != 1 ] || [ "$way" = static ] && [ "$linked" != 0 ]; then
                fail "$name (pkg-config, $way) links the wrong library"
            fi
            check "$name" "pkg-config-$way" "$work/$folder/$name"
        else
            fail "$name does not build with pkg-config ($way): $(tail -20 "$work/log")"
        fi
    done
done

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
