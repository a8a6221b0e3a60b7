#!/usr/bin/env bash
# Measures how orbelune follows the refresh timeline headless: palette passes
# a second over a run of several seconds (one pass a refresh is 70.09) and the
# share of one core the run used. Usage: bench/orbelune_pace.sh [passes]
set -euo pipefail
cd "$(dirname "$0")/.."
passes=${1:-701}
program=build/bin/orbelune
[ -x "$program" ] || { echo "build first: ./test or ./run orbelune" >&2; exit 1; }

TIMEFORMAT='%R %U %S'
times=$({ time SCREEN_OUTPUT=none SCREEN_FRAMES=$passes "$program" </dev/null >/dev/null 2>&1; } 2>&1)
read -r real user system <<<"$times"

awk -v passes="$passes" -v real="$real" -v user="$user" -v sys="$system" 'BEGIN {
    printf "orbelune headless, %d passes in %.3f s\n", passes, real
    printf "  palette passes per second: %.3f (one per refresh: %.3f)\n", passes / real, 31469 / 449
    printf "  CPU: %.3f s, %.2f %% of one core\n", user + sys, 100 * (user + sys) / real
}'
