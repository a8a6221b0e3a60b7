#!/usr/bin/env bash
# Measures how a program follows the refresh timeline headless: frames a
# second over a run of several seconds (one a refresh is 70.09 in the
# 320 x 200 mode, 59.94 in the 640 x 480 one) and the share of one core the
# run used. For orbelune a frame is one palette pass.
# Usage: bench/pace.sh PROGRAM [frames]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:?usage: bench/pace.sh PROGRAM [frames]}
frames=${2:-701}
binary=build/bin/$program
[ -x "$binary" ] || { echo "build first: ./test or ./run $program" >&2; exit 1; }

TIMEFORMAT='%R %U %S'
times=$({ time SCREEN_OUTPUT=none SCREEN_FRAMES=$frames "$binary" </dev/null >/dev/null 2>&1; } 2>&1)
read -r real user system <<<"$times"

awk -v program="$program" -v frames="$frames" -v real="$real" -v user="$user" -v sys="$system" 'BEGIN {
    printf "%s headless, %d frames in %.3f s\n", program, frames, real
    printf "  frames per second: %.3f (one per refresh: %.3f at 449 lines, %.3f at 525)\n", frames / real, 31469 / 449, 31469 / 525
    printf "  CPU: %.3f s, %.2f %% of one core\n", user + sys, 100 * (user + sys) / real
}'
