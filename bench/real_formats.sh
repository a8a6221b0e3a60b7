#!/usr/bin/env bash
# One unpaced quellmar frame and one dravento frame with the x87 unit's
# reals (build/) and with the software format (build-soft/, configured with
# -DSCREEN_REAL=soft and built here if missing), and the software format's
# cost over the x87 unit's; then each operation's cost in both formats;
# last, where emscripten is installed, each operation of the software format
# in WebAssembly under Node (bench/soft_format_ops.cpp).
# Usage: bench/real_formats.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
[ -x build/bench/quellmar_bench ] || { echo "build first: ./test or ./run quellmar" >&2; exit 1; }
[ -x build-soft/bench/quellmar_bench ] || build_into build-soft -DSCREEN_REAL=soft >/dev/null

# CPU time of one iteration in microseconds.
frame_us() {
    "$1" --benchmark_filter="^$2\$" --benchmark_min_time=2 --benchmark_format=csv 2>/dev/null |
        awk -F, -v name="\"$2\"" '$1 == name { unit = $5; gsub(/"/, "", unit); t = $4;
            if (unit == "ns") t /= 1000; else if (unit == "ms") t *= 1000; printf "%.1f", t }'
}

for program in quellmar:BM_Frame dravento:BM_UnpacedFrame; do
    name=${program%%:*} benchmark=${program#*:}
    native=$(frame_us "build/bench/${name}_bench" "$benchmark")
    soft=$(frame_us "build-soft/bench/${name}_bench" "$benchmark")
    awk -v name="$name" -v native="$native" -v soft="$soft" \
        'BEGIN { printf "%s frame: x87 %.1f us, software %.1f us, ratio %.2f\n", name, native, soft, soft / native }'
done
build/bench/real_format_bench --benchmark_min_time=0.2 2>/dev/null | grep BM_

# The software format in WebAssembly, as the pages run it. Debian's Node does
# not look in Debian's module folder by itself, which emcc's tools need.
if command -v em++ >/dev/null; then
    mkdir -p build-web/bench
    NODE_PATH=/usr/share/nodejs em++ -std=c++20 -O2 -ffp-contract=off -sENVIRONMENT=node -sSINGLE_FILE -I. \
        -Iscreen/include -Ibuild-web/generated \
        bench/soft_format_ops.cpp screen/numeric/soft_sine.cpp screen/numeric/quarter_turns.cpp \
        -o build-web/bench/soft_format_ops.js
    echo "software format in WebAssembly, per operation:"
    node build-web/bench/soft_format_ops.js
fi
