#!/usr/bin/env bash
# What the window costs. First the whole programs, each in a window on an
# Xvfb of its own for each desktop size (1920 x 1080 opens it at 1280 x 960,
# a whole multiple of both modes; 2560 x 1440 at 1600 x 1200, where a
# 640 x 480 picture is scaled by 2.5): the program's own CPU share, user + system, over a stretch of its
# run, with SDL's choice of renderer and with its software renderer, once
# animating and once with an unchanged picture (standard input a pipe that
# stays silent, so the first key poll waits for ever). The X server's share
# is given beside it. Then the presenter benchmarks on a private Xvfb and on
# the offscreen video driver: CPU per second of display and the time from a
# pixel write to the picture.
# Usage: bench/window.sh [seconds per run] [runs of each case] [desktop sizes]
# (the sizes as one argument, WIDTHxHEIGHT separated by spaces)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-6}
runs=${2:-1}
read -r -a desktops <<<"${3:-1920x1080 2560x1440}"
binary=build/bench/window_bench
for program in quellmar dravento orbelune; do
    [ -x "build/bin/$program" ] || { echo "build first: ./test" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "build first: ./test" >&2; exit 1; }
ticks_per_s=$(getconf CLK_TCK)

# user + system CPU ticks of a process so far.
cpu_ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

# Starts an Xvfb of the given screen size on a free display; sets server
# and number.
start_server() {
    exec 3< <(exec Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp 2>/dev/null)
    server=$!
    read -r -t 10 number <&3
}

stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# One run: desktop size, program, renderer ("" for SDL's choice), case
# (animating or unchanged). Prints the program's and the server's share of
# one core.
measure() {
    local desktop=$1 program=$2 renderer=$3 case=$4 pid geometry silent
    start_server "${desktop}x24"
    local environment=(DISPLAY=":$number" SCREEN_OUTPUT=window)
    [ -n "$renderer" ] && environment+=(SDL_RENDER_DRIVER="$renderer")
    if [ "$case" = animating ]; then
        env "${environment[@]}" SCREEN_FRAMES=1000000000 "build/bin/$program" </dev/null >/dev/null 2>&1 &
        pid=$!
    else
        # A pipe nobody writes to: the program blocks on its first key poll.
        exec 4< <(exec sleep 100000)
        silent=$!
        env "${environment[@]}" "build/bin/$program" <&4 >/dev/null 2>&1 &
        pid=$!
        exec 4<&-
    fi
    if ! geometry=$(DISPLAY=":$number" timeout 15 xdotool search --sync --onlyvisible --name "^$program\$" \
        getwindowgeometry 2>/dev/null | awk '/Geometry/ { print $2 }'); then
        geometry="no window"
    fi
    # The first second opens the window and draws the first frames.
    sleep 1
    local start_program start_server_ticks start_ns end_program end_server_ticks end_ns
    start_program=$(cpu_ticks "$pid")
    start_server_ticks=$(cpu_ticks "$server")
    start_ns=$(date +%s%N)
    sleep "$seconds"
    end_program=$(cpu_ticks "$pid")
    end_server_ticks=$(cpu_ticks "$server")
    end_ns=$(date +%s%N)
    stop "$pid"
    [ -n "${silent:-}" ] && stop "$silent"
    stop "$server"
    exec 3<&-
    awk -v p=$((end_program - start_program)) -v s=$((end_server_ticks - start_server_ticks)) \
        -v ns=$((end_ns - start_ns)) -v hz="$ticks_per_s" -v g="$geometry" \
        -v label="$(printf '%-9s %-9s %-9s %-10s' "$desktop" "$program" "$case" "${renderer:-SDL}")" \
        'BEGIN { printf "%s window %-9s program %6.1f %%   X server %6.1f %%\n", label, g, 100 * p / hz / (ns * 1e-9), 100 * s / hz / (ns * 1e-9) }'
}

echo "== whole programs: share of one core over $seconds s (renderer: SDL = SDL's choice)"
for program in quellmar dravento orbelune; do
    for case in animating unchanged; do
        for renderer in "" software; do
            for desktop in "${desktops[@]}"; do
                for ((run = 0; run < runs; ++run)); do measure "$desktop" "$program" "$renderer" "$case"; done
            done
        done
    done
done

start_server 1280x1024x24
trap 'kill "$server" 2>/dev/null' EXIT
for renderer in "" software; do
    echo "== presenter benchmark, Xvfb :$number, renderer ${renderer:-chosen by SDL}"
    DISPLAY=:$number SDL_RENDER_DRIVER=$renderer "$binary" 2>/dev/null | grep BM_
done
echo "== presenter benchmark, offscreen video driver, renderer chosen by SDL"
env -u DISPLAY SDL_VIDEODRIVER=offscreen "$binary" 2>/dev/null | grep BM_
