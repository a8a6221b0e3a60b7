#!/usr/bin/env bash
# A web frame's cost against the native one, and the paced CPU share of the
# page against the native headless run. Native: unpaced runs of 1 and N
# frames of quellmar and dravento, and bench/pace.sh for all three; web:
# the same in headless Chromium (bench/web_bench.js); then the quellmar
# browser frame against the native x87 one (bench/web_frame.js); last, what
# drawing the picture costs the browser (bench/web_drawing.js), against the
# floor and against drawing nothing.
# Usage: bench/web.sh [frames]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-2016}
[ -x build/bin/quellmar ] || { echo "build first: ./test or ./run quellmar" >&2; exit 1; }
[ -f build-web/site/quellmar.wasm ] || { echo "build first: ./run web build" >&2; exit 1; }

TIMEFORMAT='%R'
run_seconds() {
    { time SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=$2 "build/bin/$1" </dev/null >/dev/null 2>&1; } 2>&1
}
# One unpaced frame in milliseconds: from runs of 1 and N frames, the best
# of three, as bench/web_frame.js takes in the page.
native_frame_ms() {
    for run in 1 2 3; do
        echo "$(run_seconds "$1" 1) $(run_seconds "$1" "$frames")"
    done | awk -v n="$frames" '{ ms = 1000 * ($2 - $1) / (n - 1); if (NR == 1 || ms < best) best = ms }
        END { printf "%.3f", best }'
}
for program in quellmar dravento; do
    echo "$program native unpaced: $(native_frame_ms "$program") ms a frame (best of three runs of $frames frames)"
done
for program in quellmar dravento orbelune; do
    bench/pace.sh "$program" 350
done
node bench/web_bench.js build-web/site "$frames"

# The software real format in the browser: quellmar's unpaced frame in the
# page, which computes its reals in the software format, against the native
# x87 frame measured in this run (the aim: at most 3 times as costly).
native_ms=$(native_frame_ms quellmar)
web_ms=$(node bench/web_frame.js build-web/site quellmar "$frames")
awk -v native="$native_ms" -v web="$web_ms" \
    'BEGIN { printf "quellmar real format: web %.3f ms a frame, native x87 %.3f ms, ratio %.2f\n", web, native, web / native }'

# The drawing's cost: the whole browser's CPU share of each paced page at
# 1280 x 960 and device pixel ratios 1 and 2, in Chromium and Firefox ESR,
# against the floor page (bench/web_floor.html) in three rounds, then
# against the same page with ?draw=none.
node bench/web_drawing.js build-web/site --floor
node bench/web_drawing.js build-web/site
