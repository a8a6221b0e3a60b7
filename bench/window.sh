#!/usr/bin/env bash
# Runs the presenter benchmarks on a private Xvfb display, with SDL's own
# choice of renderer and with its software renderer, then on the offscreen
# video driver: CPU per second of display and pixel-write-to-picture time.
# Usage: bench/window.sh
set -euo pipefail
cd "$(dirname "$0")/.."
binary=build/bench/window_bench
[ -x "$binary" ] || { echo "build first: ./test" >&2; exit 1; }

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
server=$!
trap 'kill "$server" 2>/dev/null' EXIT
read -r -t 10 number <&3
for renderer in "" software; do
    echo "== Xvfb :$number, renderer ${renderer:-chosen by SDL}"
    DISPLAY=:$number SDL_RENDER_DRIVER=$renderer "$binary" 2>/dev/null | grep BM_
done
echo "== offscreen video driver, renderer chosen by SDL"
env -u DISPLAY "$binary" 2>/dev/null | grep BM_
