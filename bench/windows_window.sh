#!/usr/bin/env bash
# How soon a key ends the Windows build's windowed dravento under Wine, on
# an Xvfb of its own: from xdotool's key press to the end of the process,
# over several runs. Wine's windows are left unmanaged, as Xvfb has no
# window manager; "managed" measures them managed too, where Wine waits up
# to 2 s for a window manager to take back the destroyed window.
# Usage: bench/windows_window.sh [runs] [managed]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
source scripts/setup.sh
windows_deps=$(scripts/windows-deps.sh)
use_wine_prefix "$PWD/build-windows/wine-prefix"
binary=build-windows/bin/dravento.exe
[ -e "$binary" ] || { echo "build the Windows programs first: ./test" >&2; exit 1; }

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
read -r -u "$display_fd" number
export DISPLAY=:$number
# Wine's desktop comes from the first process of the prefix's server, and
# one made without a display shows no windows: a server of our own.
wineserver -k 2>/dev/null || true
wineserver -w

measure() {
    local managed=$1 latencies=()
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f >/dev/null 2>&1
    for _ in $(seq "$runs"); do
        SCREEN_OUTPUT=window wine "$binary" </dev/null >/dev/null 2>&1 &
        local program=$! window=""
        for _ in $(seq 200); do
            window=$(xdotool search --name '^dravento$' 2>/dev/null | head -1 || true)
            [ -n "$window" ] && break
            sleep 0.05
        done
        sleep 1
        xdotool windowfocus "$window" 2>/dev/null || true
        sleep 0.2
        local pressed=$EPOCHREALTIME
        xdotool key space
        wait "$program" || true
        local ended=$EPOCHREALTIME
        latencies+=("$(awk -v a="$pressed" -v b="$ended" 'BEGIN { printf "%.0f", (b - a) * 1000 }')")
    done
    printf 'Managed=%s: key to end of process, ms: %s\n' "$managed" "${latencies[*]}"
}

measure N
[[ ${2:-} == managed ]] && measure Y
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
echo "(one frame of dravento is 16.7 ms)"
