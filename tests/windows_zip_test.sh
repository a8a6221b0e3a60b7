#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: unpacked into an empty folder,
# it holds the three programs, SDL2.dll, recording.dll, the README, the
# project's licence, the copyright file and the licence files that copyright
# file names, and nothing else; the copyright file grants the project's
# licence; the README is written for Windows, in UTF-8 with a byte-order mark
# and CR LF line ends; the programs still carry their resources; every DLL a
# program or SDL2.dll imports is beside it or one of the system's own, and
# recording.dll, loaded only by a run that records, imports the system's
# alone; and under a brand-new Wine prefix, with no DLL path set, the
# programs started from another folder draw the reference build's pictures
# byte for byte and record the reference build's videos and animations byte
# for byte.
#
#   tests/windows_zip_test.sh ZIP REFERENCE_BIN
set -euo pipefail
if (($# != 2)); then
    echo "usage: $0 ZIP REFERENCE_BIN" >&2
    exit 2
fi
zip_file=$(realpath "$1")
reference_bin=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/windows_zip.XXXXXX")
export WINEPREFIX=$work_dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH DISPLAY WAYLAND_DISPLAY
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work_dir"
}
trap cleanup EXIT

mkdir "$work_dir/unpacked"
(cd "$work_dir/unpacked" && unzip -q "$zip_file")
folder=$(echo "$work_dir"/unpacked/*/)
folder=${folder%/}
expected="LICENSE.txt README.txt SDL2.dll copyright.txt dravento.exe licenses orbelune.exe quellmar.exe recording.dll"
held=$(cd "$folder" && echo *)
if [ "$held" != "$expected" ]; then
    echo "the zip holds: $held; expected: $expected"
    exit 1
fi
if ! sed 's/$/\r/' "$here/../LICENSE" | cmp -s - "$folder/LICENSE.txt"; then
    echo "LICENSE.txt is not the project's LICENSE"
    exit 1
fi
# The licence files are those the copyright file sends its reader to, each
# with a copyright notice in it.
named=$(grep -o 'licenses/[^ ]*[.]txt' "$folder/copyright.txt" | sed 's|^licenses/||' | LC_ALL=C sort -u | paste -s -d ' ')
shipped=$(cd "$folder/licenses" && LC_ALL=C ls | paste -s -d ' ')
if [ "$named" != "$shipped" ]; then
    echo "licenses/ holds: $shipped; the copyright file names: $named"
    exit 1
fi
for licence in "$folder"/licenses/*.txt; do
    grep -q -i 'copyright' "$licence" || { echo "$(basename "$licence") states no copyright"; exit 1; }
done
echo "the zip holds its licences: $shipped"

# The copyright file grants the project's own licence for everything that
# is not another component's: its first Files paragraph names all files,
# under the licence whose text follows.
if ! tr -d '\r' <"$folder/copyright.txt" | awk '/^Files: \*$/ {all = 1; next} all && /^License: / {print $2; exit}' |
    grep -qx Expat ||
    ! tr -d '\r' <"$folder/copyright.txt" | grep -A2 '^License: Expat$' | grep -q 'Permission is hereby granted'; then
    echo "copyright.txt does not put every file of the project under its MIT (Expat) licence"
    exit 1
fi

# The README for Windows users: UTF-8 with a byte-order mark, every line
# ended by CR LF, and no instruction that only works on Linux.
readme=$folder/README.txt
if [ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
    echo "README.txt does not begin with UTF-8's byte-order mark"
    exit 1
fi
lines=$(tr -cd '\n' <"$readme" | wc -c)
crlf_lines=$(grep -c $'\r$' "$readme" || true)
carriage_returns=$(tr -cd '\r' <"$readme" | wc -c)
if ((lines == 0 || crlf_lines != lines || carriage_returns != lines)) || [ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    echo "README.txt: $lines lines, $crlf_lines ended by CR LF, $carriage_returns carriage returns"
    exit 1
fi
if linux_only=$(grep -n -E '\./run|\./test|apt-get|sudo|\bman [0-9]|/usr/|build/bin|\bexport |\.sh\b' "$readme"); then
    echo "README.txt tells Windows users what only works on Linux:"
    echo "$linux_only"
    exit 1
fi
iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null || { echo "README.txt is not UTF-8"; exit 1; }
echo "README.txt is UTF-8 with its byte-order mark, in CR LF lines, for Windows"

# Stripping the programs kept their resources.
for program in quellmar dravento orbelune; do
    kinds=$(wrestool -l "$folder/$program.exe" | sed -n 's/.*--type=\([0-9]*\).*/\1/p' | LC_ALL=C sort -u | paste -s -d ' ')
    if [ "$kinds" != "14 16 24 3" ]; then
        echo "$program.exe carries resources of the types $kinds, not its icon, version and manifest (3 14 16 24)"
        exit 1
    fi
done
echo "the programs carry their icon, version information and manifest"

mkdir -p "$WINEPREFIX"
# One server for the prefix's set-up and every run that follows (the
# cleanup ends it), so that no run starts while a server that lingered
# after the last one is going away.
wineserver -p
wineboot -i >/dev/null 2>&1
# The system's DLLs, one a line in lower case (names are compared without
# regard to case, as Windows does).
system_dlls=$'\n'$(ls "$WINEPREFIX/drive_c/windows/system32" | tr '[:upper:]' '[:lower:]')$'\n'
missing=0
for binary in "$folder"/*.exe "$folder"/*.dll; do
    while read -r dll; do
        if [[ $system_dlls == *$'\n'"${dll,,}"$'\n'* ]]; then continue; fi
        if [ "$(basename "$binary")" = recording.dll ]; then
            echo "recording.dll needs $dll, which is not the system's"
            missing=$((missing + 1))
        elif [ ! -e "$folder/$dll" ]; then
            echo "$(basename "$binary") needs $dll, which is neither beside it nor the system's"
            missing=$((missing + 1))
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p')
done
((missing == 0)) || exit 1
echo "every DLL the programs need is beside them or the system's"

mkdir "$work_dir/elsewhere"
cd "$work_dir/elsewhere"
"$here/same_pictures.sh" "$reference_bin" "$folder" wine

# A recording in each format, from the folder the programs were started
# in: the module is found beside the program, not beside the run.
different=0
for format in mkv gif mp4; do
    for side in reference zip; do
        command=("$reference_bin/dravento")
        [ $side = zip ] && command=(wine "$folder/dravento.exe")
        SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_CLOCK=virtual SCREEN_FRAMES=20 SCREEN_RECORD="$side.$format" \
            "${command[@]}" </dev/null >/dev/null 2>"$side.err" || { cat "$side.err"; different=$((different + 1)); }
    done
    if [ -s "reference.$format" ] && cmp -s "reference.$format" "zip.$format"; then
        echo "dravento recording, 20 frames .$format: same"
    else
        echo "dravento recording, 20 frames .$format: DIFFERENT"
        different=$((different + 1))
    fi
done
((different == 0)) || exit 1
