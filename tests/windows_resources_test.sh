#!/usr/bin/env bash
# Checks the resources each Windows program carries, read back with
# icoutils and xmllint: its icon in every size Windows uses, pixel for pixel
# the icon make_icon makes from the program's picture in docs/; its version
# information (the project's version, its desktop entry's comment, the
# licence's copyright line); and a well-formed manifest that declares
# per-monitor DPI awareness, Windows 7 to 11, long paths and UTF-8.
#
#   tests/windows_resources_test.sh WINDOWS_BIN MAKE_ICON
set -euo pipefail
if (($# != 2)); then
    echo "usage: $0 WINDOWS_BIN MAKE_ICON" >&2
    exit 2
fi
bin=$1
make_icon=$2
source_dir=$(dirname "$(realpath "$0")")/..
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/windows_resources.XXXXXX")
trap 'rm -rf "$work_dir"' EXIT
failures=0
fail() {
    echo "$program: $*"
    failures=$((failures + 1))
}

version=$(sed -n 's/^project(vga_demos VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
IFS=. read -r major minor patch <<<"$version"
copyright=$(grep -m1 '^Copyright ' "$source_dir/LICENSE")
# The fixed part of the version information: its signature and structure
# version, then the file's and the product's version as four 16-bit words
# in two little-endian 32-bit numbers, most significant first.
word() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8)); }
fixed_version="bd04effe00000100$(word "$minor")$(word "$major")0000$(word "$patch")"
fixed_version+="$(word "$minor")$(word "$major")0000$(word "$patch")"

# The value that follows the key among the UTF-16 strings of the version
# information.
version_value() {
    awk -v key="$1" 'found {print; exit} $0 == key {found = 1}' "$work_dir/strings"
}

# An element's text in the manifest, whatever its namespace.
manifest_value() {
    xmllint --xpath "string(//*[local-name()='$1'])" "$work_dir/manifest"
}

for program in quellmar dravento orbelune; do
    exe=$bin/$program.exe
    # The icon, each of its images against make_icon's of the same size.
    rm -rf "$work_dir/icon" && mkdir "$work_dir/icon"
    wrestool -x -t 14 "$exe" -o "$work_dir/icon/$program.ico" 2>/dev/null || true
    if [ ! -s "$work_dir/icon/$program.ico" ]; then
        fail "no icon"
    else
        sizes=$(icotool -l "$work_dir/icon/$program.ico" | sed -n 's/.*--width=\([0-9]*\).*--bit-depth=32.*/\1/p' | paste -s -d ' ')
        [ "$sizes" = "16 24 32 48 64 128 256" ] || fail "icon sizes of 32 bits: $sizes"
        icotool -x -o "$work_dir/icon" "$work_dir/icon/$program.ico"
        for image in "$work_dir/icon/${program}_"*x32.png; do
            size=$(basename "$image" | sed 's/.*_\([0-9]*\)x[0-9]*x32[.]png/\1/')
            "$make_icon" "$source_dir/docs/$program.png" "$size" "$work_dir/expected.png"
            differing=$(compare -metric AE "$image" "$work_dir/expected.png" null: 2>&1) || true
            [ "$differing" = 0 ] || fail "the ${size} px icon differs from make_icon's in $differing pixels;" \
                "remake packaging/windows/$program.ico with make_icon docs/$program.png packaging/windows/$program.ico"
        done
    fi

    # The version information.
    wrestool -x --raw -t 16 "$exe" >"$work_dir/version" 2>/dev/null || true
    strings -el "$work_dir/version" >"$work_dir/strings"
    description=$(sed -n 's/^Comment=//p' "$source_dir/packaging/desktop/$program.desktop")
    for pair in "FileVersion=$version" "ProductVersion=$version" "ProductName=vga-demos" \
        "FileDescription=$description" "LegalCopyright=$copyright" "OriginalFilename=$program.exe"; do
        key=${pair%%=*}
        value=$(version_value "$key")
        [ "$value" = "${pair#*=}" ] || fail "$key is \"$value\", not \"${pair#*=}\""
    done
    od -An -v -tx1 "$work_dir/version" | tr -d ' \n' | grep -q "$fixed_version" ||
        fail "the fixed version information is not $version.0"

    # The manifest.
    wrestool -x --raw -t 24 "$exe" >"$work_dir/manifest" 2>/dev/null || true
    if ! xmllint --noout "$work_dir/manifest" 2>/dev/null; then
        fail "no well-formed manifest"
        continue
    fi
    for pair in "dpiAwareness=PerMonitorV2, PerMonitor" "dpiAware=true/pm" "longPathAware=true" \
        "activeCodePage=UTF-8"; do
        value=$(manifest_value "${pair%%=*}")
        [ "$value" = "${pair#*=}" ] || fail "${pair%%=*} is \"$value\", not \"${pair#*=}\""
    done
    systems=$(xmllint --xpath "//*[local-name()='supportedOS']/@Id" "$work_dir/manifest" | tr -d ' ' | paste -s -d ' ')
    # Windows 7, 8, 8.1, and 10 and 11.
    expected_systems='Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}" Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"'
    expected_systems+=' Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}" Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'
    [ "$systems" = "$expected_systems" ] || fail "supported systems: $systems"
    level=$(xmllint --xpath "string(//*[local-name()='requestedExecutionLevel']/@level)" "$work_dir/manifest")
    [ "$level" = asInvoker ] || fail "execution level \"$level\", not asInvoker"
    ((failures)) || echo "$program: icon, version $version and manifest as they should be"
done
((failures == 0))
