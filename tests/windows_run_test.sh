#!/usr/bin/env bash
# Runs the programs of the Windows build under Wine and the native build
# side by side and checks that they end alike: the same exit status and the
# same bytes on standard output for a start-up failure, the frame limit, the
# end of standard input, a key from a pipe, each error stop (whose location,
# an offset in another image, is left out of the comparison), and the host
# signals; that closed standard streams and a detached start are taken as
# the null device, that the input the program did not take stays for the
# next reader, that a frame count beyond 32 bits is taken; that a screenshot
# replaces a file already there, leaves no unfinished file and takes names
# beyond ASCII; that the console gets its modes back on every ending; and
# that recordings on the virtual clock, in each format and of each program,
# and under names beyond ASCII, are the native ones byte for byte. The Wine
# environment (WINEPREFIX, WINEPATH) is the caller's.
#
#   tests/windows_run_test.sh NATIVE_BUILD WINDOWS_BUILD
set -euo pipefail
# Wine turns the environment and file names from the Unix locale's
# character set into UTF-16: the names beyond ASCII below are UTF-8, as on
# any desktop (CI runs in the C locale).
export LC_ALL=C.UTF-8

if (($# != 2)); then
    echo "usage: $0 NATIVE_BUILD WINDOWS_BUILD" >&2
    exit 2
fi
native=$1
windows=$2
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/windows_run.XXXXXX")
trap 'tmux -S "$work_dir/tmux.socket" kill-server 2>/dev/null || true; rm -rf "$work_dir"' EXIT
failures=0

# One run: the program path, then "input" (what the standard streams get:
# null input, a pipe with a key, or one of the three streams closed), then
# the environment and arguments. Leaves NAME.out, NAME.err and NAME.status.
run() {
    local name=$1 input=$2
    shift 2
    local status=0
    : >"$work_dir/$name.out"
    : >"$work_dir/$name.err"
    case $input in
        null) env "$@" </dev/null >"$work_dir/$name.out" 2>"$work_dir/$name.err" || status=$? ;;
        key) printf x | env "$@" >"$work_dir/$name.out" 2>"$work_dir/$name.err" || status=$? ;;
        closed-input) env "$@" <&- >"$work_dir/$name.out" 2>"$work_dir/$name.err" || status=$? ;;
        closed-output) env "$@" </dev/null >&- 2>"$work_dir/$name.err" || status=$? ;;
        closed-error) env "$@" </dev/null >"$work_dir/$name.out" 2>&- || status=$? ;;
    esac
    echo "$status" >"$work_dir/$name.status"
}

# Runs both builds' program the same way and compares status and output;
# an expected status makes sure the comparison is not of two equal faults.
check() {
    local label=$1 expected=$2 input=$3 program=$4
    shift 4
    local native_program=$native/bin/$program windows_program=$windows/bin/$program.exe
    if [ "$program" = stop_probe ]; then
        native_program=$native/tests/stop_probe
        windows_program=$windows/tests/stop_probe.exe
    fi
    local settings=() arguments=()
    for item in "$@"; do
        if [[ $item == *=* ]]; then settings+=("$item"); else arguments+=("$item"); fi
    done
    run native "$input" "${settings[@]}" "$native_program" "${arguments[@]}"
    run windows "$input" "${settings[@]}" wine "$windows_program" "${arguments[@]}"
    local native_status windows_status verdict=same
    native_status=$(<"$work_dir/native.status")
    windows_status=$(<"$work_dir/windows.status")
    # Error locations are offsets in each build's own image.
    sed -i -E 's/address [0-9A-F]{4}:[0-9A-F]{4}/address XXXX:XXXX/' "$work_dir/native.out" "$work_dir/windows.out"
    if ((native_status != expected || windows_status != expected)); then
        verdict="FAILED: status $native_status native, $windows_status under Wine, $expected expected"
    elif ! cmp -s "$work_dir/native.out" "$work_dir/windows.out"; then
        verdict="FAILED: standard output differs"
        od -c "$work_dir/native.out" | head -5
        od -c "$work_dir/windows.out" | head -5
    fi
    printf '%-40s %s\n' "$label" "$verdict"
    [ "$verdict" = same ] || { failures=$((failures + 1)); cat "$work_dir/windows.err"; }
}

check "start-up failure" 1 null dravento SCREEN_OUTPUT=bogus
check "frame limit" 0 null quellmar SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=5
check "end of standard input" 0 null orbelune SCREEN_OUTPUT=none
check "a key from a pipe" 0 key dravento SCREEN_OUTPUT=none
check "pixel in text mode: error 5" 5 null stop_probe SCREEN_OUTPUT=none text-pixel
check "overflow: error 6" 6 null stop_probe SCREEN_OUTPUT=none overflow
check "overflow in graphics: error 6" 6 null stop_probe SCREEN_OUTPUT=none graphics-overflow
check "division by zero: error 11" 11 null stop_probe SCREEN_OUTPUT=none divide
check "integer division by zero" 255 null stop_probe SCREEN_OUTPUT=none integer-divide
check "screenshot into a missing folder" 1 null dravento SCREEN_OUTPUT=none SCREEN_SHOT="$work_dir/missing/shot.png"
# A stream the parent closed is the null device, as on Linux: no input.
check "standard input closed" 0 closed-input dravento SCREEN_OUTPUT=none
check "standard output closed" 0 closed-output quellmar SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=5
check "standard error closed, a start-up failure" 1 closed-error dravento SCREEN_OUTPUT=bogus

# Started detached, with no console and no standard handles at all, a run
# has an empty input and ends well.
status=0
detached=$(SCREEN_OUTPUT=none wine "$windows/tests/console_probe.exe" detached \
    "$(winepath -w "$windows/bin/dravento.exe")" 2>&1) || status=$?
if ((status == 0)) && [ "$(tr -d '\r' <<<"$detached")" = "status 0" ]; then verdict=same; else verdict="FAILED: $detached"; fi
printf '%-40s %s\n' "detached, no standard handles" "$verdict"
[ "$verdict" = same ] || failures=$((failures + 1))

# The program takes one byte of its input for its key and leaves the rest
# to whoever reads next, from a file and from a pipe.
head -c 300 /dev/zero | tr '\0' x >"$work_dir/keys"
for side in native windows; do
    program=$native/bin/dravento
    [ $side = windows ] && program="wine $windows/bin/dravento.exe"
    { SCREEN_OUTPUT=none $program >/dev/null 2>&1; wc -c; } <"$work_dir/keys" >"$work_dir/$side.left-in-file"
    cat "$work_dir/keys" | { SCREEN_OUTPUT=none $program >/dev/null 2>&1; wc -c; } >"$work_dir/$side.left-in-pipe"
done
for kind in file pipe; do
    native_left=$(tr -d ' ' <"$work_dir/native.left-in-$kind")
    windows_left=$(tr -d ' ' <"$work_dir/windows.left-in-$kind")
    verdict=same
    ((native_left == 299 && windows_left == 299)) ||
        verdict="FAILED: $native_left bytes left natively, $windows_left under Wine, 299 expected"
    printf '%-40s %s\n' "input left in a $kind after the key" "$verdict"
    [ "$verdict" = same ] || failures=$((failures + 1))
done

# Checks that a folder holds exactly the named files, each equal to the
# native reference of its kind (REFERENCE.png, REFERENCE.mkv, ...).
check_named_files() {
    local label=$1 folder=$2 reference=$3
    shift 3
    local name verdict=same found expected
    for name in "$@"; do
        cmp -s "$reference.${name##*.}" "$folder/$name" || verdict="FAILED: $name missing or unlike the native one"
    done
    found=$(cd "$folder" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
    [ "$found" = "$expected" ] || verdict="FAILED: the folder holds $(echo $found)"
    printf '%-40s %s\n' "$label" "$verdict"
    [ "$verdict" = same ] || failures=$((failures + 1))
}

# File names in Latin, Japanese and beyond the Basic Multilingual Plane:
# the screenshot is written under its name, in the current folder and by a
# whole path through folders so named, equal to the native one, with no
# other file beside it; a message naming such a path reaches a redirected
# standard error as its UTF-8 bytes.
SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=20 SCREEN_SHOT="$work_dir/reference.png" "$native/bin/dravento" \
    </dev/null >/dev/null 2>&1
unicode_folder="$work_dir/dir é ü 日本 𝄞"
mkdir -p "$work_dir/names" "$unicode_folder"
shot_names=("café.png" "日本.png" "𝄞.png")
windows_bin=$(cd "$windows/bin" && pwd)
for name in "${shot_names[@]}"; do
    (cd "$work_dir/names" && SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=20 SCREEN_SHOT="$name" \
        wine "$windows_bin/dravento.exe" </dev/null >/dev/null 2>&1) || true
    SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=20 SCREEN_SHOT="$unicode_folder/$name" \
        wine "$windows/bin/dravento.exe" </dev/null >/dev/null 2>&1 || true
done
for folder in "$work_dir/names" "$unicode_folder"; do
    check_named_files "screenshots named in Unicode, ${folder##*/}" "$folder" "$work_dir/reference" "${shot_names[@]}"
done
check "a Unicode path in a message" 1 null dravento SCREEN_OUTPUT=none SCREEN_SHOT="$work_dir/missing é 日本 𝄞/a.png"
# Lines end in CR LF on Windows' standard error.
if grep -qF "cannot write the screenshot $work_dir/missing é 日本 𝄞/a.png:" "$work_dir/windows.err" &&
    cmp -s "$work_dir/native.err" <(tr -d '\r' <"$work_dir/windows.err"); then
    verdict=same
else
    verdict="FAILED: $(cat "$work_dir/windows.err")"
fi
printf '%-40s %s\n' "  ... its bytes on standard error" "$verdict"
[ "$verdict" = same ] || failures=$((failures + 1))
check "recording into a missing folder" 1 null quellmar SCREEN_OUTPUT=none SCREEN_FRAMES=5 \
    SCREEN_RECORD="$work_dir/missing/run.gif"

# Waits until a process has used no processor time for a second (at most
# 60 s): a program started under Wine is then past its start-up and waits,
# however busy the machine is.
wait_until_idle() {
    local pid=$1 last="" now tries=0
    while ((tries++ < 120)); do
        sleep 0.5
        now=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null) || return 0
        if [ "$now" = "$last" ] && ((tries > 2)); then return 0; fi
        last=$now
        sleep 0.5
    done
}

# Waits until the program has installed its console control handler (at
# most 60 s): Wine's trace of the console names each handler added, and the
# program's own lies in the program's image (the C runtime adds handlers of
# its own before). Idleness alone does not tell: on a loaded machine a
# start-up that waits for the Wine server is idle too. An interrupt before
# the handler meets Wine's default one, which ends the process with 0.
wait_until_handler() {
    local pid=$1 trace=$2 image_base image_size tries=0 address
    read -r image_base image_size < <(x86_64-w64-mingw32-objdump -p "$windows/bin/dravento.exe" |
        awk '$1 == "ImageBase" {base = $2} $1 == "SizeOfImage" {size = $2} END {print base, size}')
    while ((tries++ < 120)); do
        for address in $(sed -n 's/.*SetConsoleCtrlHandler (\([0-9A-Fa-f]*\),1).*/\1/p' "$trace"); do
            if ((16#$address >= 16#$image_base && 16#$address < 16#$image_base + 16#$image_size)); then return 0; fi
        done
        [ -e "/proc/$pid" ] || return 0
        sleep 0.5
    done
}

# A host signal ends a run that waits for standard input with 128 + its
# number. The input is a pipe held open here, so that only the signal ends
# the run.
mkfifo "$work_dir/input"
exec 3<>"$work_dir/input"
# Now and then the Unix side of an interrupted process stops in a lock as
# it exits, after it has left the Wine server, which ends it with SIGKILL
# half a second later (status 137): such a run is tried once more and said
# so.
# Settings after the signal's name go to the program.
signal_run() {
    local name=$1 status=0
    shift
    env "$@" WINEDEBUG=-all,trace+console SCREEN_OUTPUT=none wine "$windows/bin/dravento.exe" <"$work_dir/input" \
        >/dev/null 2>"$work_dir/signal.err" &
    local program_pid=$!
    wait_until_handler "$program_pid" "$work_dir/signal.err"
    wait_until_idle "$program_pid"
    kill -"$name" "$program_pid"
    wait "$program_pid" || status=$?
    echo "$status"
}
for signal in INT:130 TERM:143 HUP:129; do
    name=${signal%%:*}
    expected=${signal##*:}
    status=$(signal_run "$name")
    if ((status == 137)); then
        echo "SIG$name: Wine killed the process as it ended; once more"
        status=$(signal_run "$name")
    fi
    if ((status == expected)); then verdict=same; else verdict="FAILED: status $status, $expected expected"; fi
    printf '%-40s %s\n' "SIG$name" "$verdict"
    [ "$verdict" = same ] || failures=$((failures + 1))
done
# A frame count beyond 32 bits is taken: the run waits for its frames until
# the signal ends it, where a refused one would have ended at once with 1.
status=$(signal_run INT SCREEN_FRAMES=4294967296)
if ((status == 130)); then verdict=same; else verdict="FAILED: status $status, 130 expected"; fi
printf '%-40s %s\n' "SCREEN_FRAMES=4294967296" "$verdict"
[ "$verdict" = same ] || failures=$((failures + 1))
exec 3<&-

# A screenshot over a file already there replaces it whole.
printf 'an older, longer file that the picture must replace entirely' >"$work_dir/windows.png"
for side in native windows; do
    program=$native/bin/dravento
    [ $side = windows ] && program="wine $windows/bin/dravento.exe"
    SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=20 SCREEN_SHOT="$work_dir/$side.png" $program </dev/null \
        >/dev/null 2>&1 || true
done
if cmp -s "$work_dir/native.png" "$work_dir/windows.png"; then verdict=same; else verdict=FAILED; fi
leftovers=$(find "$work_dir" -name '*.partial')
[ -z "$leftovers" ] || verdict="FAILED: left $leftovers"
printf '%-40s %s\n' "screenshot over an existing file" "$verdict"
[ "$verdict" = same ] || failures=$((failures + 1))

# The console is given back as it was (its input and output modes and its
# output code page) on every ending: console_probe runs the program in a
# console of Wine's own, on a terminal that tmux provides, and compares.
# Wine delivers no generated Ctrl+Break, and the console's closing takes
# the console away with the program, so those two are left out here.
tmux_socket="$work_dir/tmux.socket"
console_run() {
    local label=$1 expected=$2 output=$3 ending=$4 program=$5
    shift 5
    rm -f "$work_dir/console.status"
    tmux -S "$tmux_socket" new-session -d -c "$PWD" -x 80 -y 25 \
        "SCREEN_OUTPUT=$output wine '$windows/tests/console_probe.exe' $ending '$(winepath -w "$program")' $* \
            >'$work_dir/console.out' 2>'$work_dir/console.err'; echo \$? >'$work_dir/console.status'"
    local tries=0
    while [ ! -e "$work_dir/console.status" ] && ((tries++ < 240)); do sleep 0.5; done
    tmux -S "$tmux_socket" kill-server 2>/dev/null || true
    local verdict=same
    if [ "$(cat "$work_dir/console.status" 2>/dev/null)" != 0 ]; then
        verdict="FAILED: the console was not given back"
    elif ! grep -q "^status $expected," "$work_dir/console.out"; then
        verdict="FAILED: status $expected expected"
    fi
    printf '%-40s %s\n' "$label" "$verdict"
    [ "$verdict" = same ] || { failures=$((failures + 1)); cat "$work_dir/console.out" "$work_dir/console.err"; }
}
console_run "console after a key" 0 terminal key "$windows/bin/dravento.exe"
console_run "console after Ctrl+C" 130 terminal ctrl-c "$windows/bin/dravento.exe"
console_run "console after Ctrl+C, keyboard only" 130 none ctrl-c "$windows/bin/dravento.exe"
console_run "console after an error stop" 5 terminal key "$windows/tests/stop_probe.exe" stripes-then-stop
console_run "console after a crash" 3221225477 terminal wait "$windows/tests/stop_probe.exe" crash-in-graphics

# A message naming a path shows its characters on the console. Wine's
# console writes a character beyond the Basic Multilingual Plane to its
# terminal as two replacement characters, so the name keeps to the plane.
rm -f "$work_dir/console.status"
tmux -S "$tmux_socket" new-session -d -c "$PWD" -x 200 -y 10 \
    "SCREEN_OUTPUT=none SCREEN_SHOT='$work_dir/missing é 日本/a.png' wine '$windows/bin/dravento.exe' </dev/null \
        >/dev/null; echo \$? >'$work_dir/console.status'; sleep 60"
tries=0
while [ ! -e "$work_dir/console.status" ] && ((tries++ < 240)); do sleep 0.5; done
shown=$(tmux -S "$tmux_socket" capture-pane -p -J 2>/dev/null || true)
tmux -S "$tmux_socket" kill-server 2>/dev/null || true
if grep -qF "cannot write the screenshot $work_dir/missing é 日本/a.png" <<<"$shown"; then
    verdict=same
else
    verdict="FAILED: the console showed: $shown"
fi
printf '%-40s %s\n' "a Unicode path in a console message" "$verdict"
[ "$verdict" = same ] || failures=$((failures + 1))

# Recordings on the virtual clock: the same bytes as the native build's.
# Both the lossless video and the animation are the same programs' output
# through the same source versions of FFmpeg, zlib and giflib; the browser
# video too, as x264 with its assembly on both sides encodes alike. Each
# program in each format, to a frame count that passes several of the
# lossless video's key frames (one each 70 refreshes) and palette changes.
record_runs=(
    quellmar:150:mkv dravento:150:mkv orbelune:40:mkv
    quellmar:150:gif dravento:150:gif orbelune:40:gif
    quellmar:30:mp4 dravento:30:mp4 orbelune:10:mp4
)
for record_run in "${record_runs[@]}"; do
    IFS=: read -r program frames format <<<"$record_run"
    label="$program recording, $frames frames .$format"
    statuses=""
    for side in native windows; do
        file=$work_dir/$side-$program-$frames.$format
        command=("$native/bin/$program")
        [ $side = windows ] && command=(wine "$windows/bin/$program.exe")
        status=0
        SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_CLOCK=virtual SCREEN_FRAMES=$frames SCREEN_RECORD=$file \
            "${command[@]}" </dev/null >/dev/null 2>"$work_dir/record.err" || status=$?
        statuses+=" $status"
    done
    native_file=$work_dir/native-$program-$frames.$format
    windows_file=$work_dir/windows-$program-$frames.$format
    if [ "$statuses" != " 0 0" ]; then
        verdict="FAILED: status$statuses (native, Wine)"
    elif [ ! -s "$native_file" ]; then
        verdict="FAILED: the native run left no recording"
    elif ! cmp -s "$native_file" "$windows_file"; then
        verdict="FAILED: the files differ ($(stat -c %s "$native_file") and $(stat -c %s "$windows_file") bytes)"
    else
        verdict=same
    fi
    printf '%-40s %s\n' "$label" "$verdict"
    [ "$verdict" = same ] || { failures=$((failures + 1)); cat "$work_dir/record.err"; }
    rm -f "$native_file" "$windows_file"
done

# Recordings under names in Latin, Japanese and beyond the Basic
# Multilingual Plane, by a whole path through a folder so named: each the
# native recording byte for byte, with no other file beside it.
SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_CLOCK=virtual SCREEN_FRAMES=40 SCREEN_RECORD="$work_dir/reference.gif" \
    "$native/bin/dravento" </dev/null >/dev/null 2>&1
SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_CLOCK=virtual SCREEN_FRAMES=40 SCREEN_RECORD="$work_dir/reference.mkv" \
    "$native/bin/dravento" </dev/null >/dev/null 2>&1
record_folder="$work_dir/records é 日本 𝄞"
mkdir -p "$record_folder"
record_names=("café.gif" "日本.mkv" "𝄞.gif")
for name in "${record_names[@]}"; do
    SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_CLOCK=virtual SCREEN_FRAMES=40 SCREEN_RECORD="$record_folder/$name" \
        wine "$windows/bin/dravento.exe" </dev/null >/dev/null 2>&1 || true
done
check_named_files "recordings named in Unicode" "$record_folder" "$work_dir/reference" "${record_names[@]}"

if ((failures)); then
    echo "$failures Windows runs ended otherwise than the native ones"
    exit 1
fi
echo "every Windows run ended as the native one"
