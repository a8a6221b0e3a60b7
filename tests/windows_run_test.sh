#!/usr/bin/env bash
# Runs the programs of the Windows build under Wine and the native build
# side by side and checks that they end alike: the same exit status and the
# same bytes on standard output for a start-up failure, the frame limit, the
# end of standard input, a key from a pipe, each error stop (whose location,
# an offset in another image, is left out of the comparison), and the host
# signals; that a screenshot replaces a file already there and leaves no
# unfinished file; and that recordings on the virtual clock, in each format
# and of each program, are the native ones byte for byte. The Wine
# environment (WINEPREFIX, WINEPATH) is the caller's.
#
#   tests/windows_run_test.sh NATIVE_BUILD WINDOWS_BUILD
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 NATIVE_BUILD WINDOWS_BUILD" >&2
    exit 2
fi
native=$1
windows=$2
work_dir=$(mktemp -d "${TMPDIR:-/tmp}/windows_run.XXXXXX")
trap 'rm -rf "$work_dir"' EXIT
failures=0

# One run: the program path, then "input" (what standard input gets: null,
# a pipe with a key, or a pipe that stays open), then the environment and
# arguments. Leaves NAME.out and NAME.status.
run() {
    local name=$1 input=$2
    shift 2
    local status=0
    case $input in
        null) env "$@" </dev/null >"$work_dir/$name.out" 2>"$work_dir/$name.err" || status=$? ;;
        key) printf x | env "$@" >"$work_dir/$name.out" 2>"$work_dir/$name.err" || status=$? ;;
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
signal_run() {
    local name=$1 status=0
    WINEDEBUG=-all,trace+console SCREEN_OUTPUT=none wine "$windows/bin/dravento.exe" <"$work_dir/input" \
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

if ((failures)); then
    echo "$failures Windows runs ended otherwise than the native ones"
    exit 1
fi
echo "every Windows run ended as the native one"
