#!/usr/bin/env bash
# examples_test.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary
# prefix and builds each program of examples/ from outside the tree against
# it, with its CMake file (the shared library) and its Makefile through
# pkg-config (shared and static), runs each build headless and compares its
# picture with the one beside the examples; the manual page and desktop entry
# that the CMake build makes from a description install, render without a
# warning and validate, with the description as it was written.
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

# check_pages NAME DESCRIPTION PREFIX: NAME's manual page in PREFIX renders
# without a warning, with the description on its NAME line and the sections
# and pointer to the settings a stub has; its desktop entry validates and
# runs NAME, with the description as its comment.
check_pages() {
    local name=$1 description=$2 installed=$3
    local page=$installed/share/man/man6/$name.6.gz entry=$installed/share/applications/$name.desktop
    if [ ! -f "$page" ]; then
        fail "$name: no manual page installed"
    else
        local warnings text heading
        warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
        [ -z "$warnings" ] || fail "$name: its manual page renders with warnings: $warnings"
        text=$(zcat "$page" | groff -man -Tascii -P-cbou 2>/dev/null)
        grep -qxF "       $name - $description" <<<"$text" ||
            fail "$name: the manual page's NAME line is not \"$name - $description\""
        for heading in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS"; do
            grep -qx "$heading" <<<"$text" || fail "$name: the manual page has no $heading section"
        done
        grep -qF "vga-demos-settings(7)" <<<"$text" || fail "$name: the manual page does not point to vga-demos-settings(7)"
    fi
    if [ ! -f "$entry" ]; then
        fail "$name: no desktop entry installed"
    else
        local report comment
        report=$(desktop-file-validate "$entry" 2>&1) || fail "$name: its desktop entry does not validate: $report"
        [ -z "$report" ] || fail "$name: desktop-file-validate reports: $report"
        # Capitalised, and with a desktop entry's escape for a backslash.
        comment=${description^}
        comment=${comment//\\/\\\\}
        grep -qxF "Comment=$comment" "$entry" || fail "$name: the desktop entry's comment is not the description"
        grep -qxF "Exec=$name" "$entry" || fail "$name: the desktop entry does not run $name"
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
        cmake --install "$work/$folder-cmake" --prefix "$work/$folder-installed" >/dev/null
        description=$(sed -n 's/^ *DESCRIPTION "\(.*\)"$/\1/p' "$work/$folder/CMakeLists.txt")
        check_pages "$name" "$description" "$work/$folder-installed"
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

# A description with the characters that manual pages and desktop entries
# take as markup or escapes shows them as written; a stub needs a
# description.
mkdir "$work/marks"
cp "$source/examples/c/wave.c" "$work/marks/"
marks='stars *bright* and snake_case \ marks, 50% "quoted" .dot'
write_marks_project() {
    printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(marks LANGUAGES C)' \
        'find_package(VgaDemos 1 REQUIRED)' "vga_demos_add_program(marks SOURCES wave.c $1 MANUAL_STUB DESKTOP_ENTRY)" \
        >"$work/marks/CMakeLists.txt"
}
write_marks_project "DESCRIPTION [[$marks]]"
if cmake -S "$work/marks" -B "$work/marks-cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 &&
    cmake --build "$work/marks-cmake" >>"$work/log" 2>&1 &&
    cmake --install "$work/marks-cmake" --prefix "$work/marks-installed" >>"$work/log" 2>&1; then
    check_pages marks "$marks" "$work/marks-installed"
else
    fail "a program with markup in its description does not build: $(tail -20 "$work/log")"
fi
write_marks_project ""
if cmake -S "$work/marks" -B "$work/marks-bare" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1; then
    fail "MANUAL_STUB and DESKTOP_ENTRY without a DESCRIPTION configure"
elif ! grep -q "MANUAL_STUB and DESKTOP_ENTRY need a" "$work/log"; then
    fail "MANUAL_STUB without a DESCRIPTION fails for another reason: $(tail -20 "$work/log")"
fi

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
