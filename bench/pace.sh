#!/usr/bin/env bash
# Measures how a program follows the refresh timeline headless: frames a
# second over a run of several seconds (one a refresh is 70.09 in the
# 320 x 200 mode, 59.94 in the 640 x 480 one) and the share of one core the
# run used. For orbelune a frame is one palette pass. The rate after
# start-up comes from the difference with a run of 71 frames, so that the
# start-up (long under Wine) drops out.
# Usage: bench/pace.sh [--windows] PROGRAM [frames]
#   --windows: the Windows build in build-windows under Wine (its prefix in
#   build-windows/wine-prefix, its DLLs from scripts/windows-deps.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
runner=()
binary_of() { echo "build/bin/$1"; }
if [[ ${1:-} == --windows ]]; then
    shift
    source scripts/setup.sh
    windows_deps=$(scripts/windows-deps.sh)
    use_wine_prefix "$PWD/build-windows/wine-prefix"
    runner=(wine)
    binary_of() { echo "build-windows/bin/$1.exe"; }
fi
program=${1:?usage: bench/pace.sh [--windows] PROGRAM [frames]}
frames=${2:-701}
short_frames=71
binary=$(binary_of "$program")
[ -e "$binary" ] || { echo "build first: ./test or ./run $program" >&2; exit 1; }

TIMEFORMAT='%R %U %S'
timed_run() {
    { time SCREEN_OUTPUT=none SCREEN_FRAMES=$1 "${runner[@]}" "$binary" </dev/null >/dev/null 2>&1; } 2>&1
}
read -r real user system <<<"$(timed_run "$frames")"
read -r short_real _ _ <<<"$(timed_run "$short_frames")"

awk -v program="$program" -v frames="$frames" -v real="$real" -v user="$user" -v sys="$system" \
    -v short_frames="$short_frames" -v short_real="$short_real" 'BEGIN {
    printf "%s headless, %d frames in %.3f s\n", program, frames, real
    printf "  frames per second: %.3f (one per refresh: %.3f at 449 lines, %.3f at 525)\n", frames / real, 31469 / 449, 31469 / 525
    printf "  after start-up: %.3f frames a second over the last %d frames (%.3f s)\n", (frames - short_frames) / (real - short_real), frames - short_frames, real - short_real
    printf "  CPU: %.3f s, %.2f %% of one core\n", user + sys, 100 * (user + sys) / real
}'
