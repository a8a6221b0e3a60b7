#!/usr/bin/env bash
# Measures recording. On the virtual clock: refreshes recorded per second of
# wall time and the CPU seconds used, for each program and format. On the
# real clock: the share of a core that recording into .mkv adds to a paced
# headless run of the same length.
# Usage: bench/record.sh [refreshes]   (default 700)
set -euo pipefail
cd "$(dirname "$0")/.."
refreshes=${1:-700}
for program in quellmar dravento orbelune; do
    [ -x "build/bin/$program" ] || { echo "build first: ./test or ./run $program" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs a program with the given settings; prints wall, user and system seconds.
timed_run() {
    local program=$1
    shift
    local TIMEFORMAT='%R %U %S'
    { time env SCREEN_OUTPUT=none SCREEN_FRAMES="$refreshes" "$@" "build/bin/$program" </dev/null >/dev/null 2>&1; } 2>&1
}

echo "== virtual clock, $refreshes refreshes"
printf '%-9s %-4s %14s %9s %8s %10s\n' program fmt refreshes/s wall_s cpu_s size_kB
for program in quellmar dravento orbelune; do
    for format in mkv mp4 gif; do
        file=$scratch/$program.$format
        read -r real user system <<<"$(timed_run "$program" SCREEN_CLOCK=virtual SCREEN_RECORD="$file")"
        size_kb=$(($(stat -c %s "$file") / 1024))
        awk -v p="$program" -v f="$format" -v n="$refreshes" -v r="$real" -v u="$user" -v s="$system" -v k="$size_kb" \
            'BEGIN { printf "%-9s %-4s %14.1f %9.3f %8.3f %10d\n", p, f, n / r, r, u + s, k }'
        rm -f "$file"
    done
done

echo "== real clock, paced, $refreshes frames: CPU of the run without and with SCREEN_RECORD=.mkv"
printf '%-9s %9s %12s %12s %14s\n' program wall_s cpu_plain_s cpu_record_s added_%_core
for program in quellmar dravento orbelune; do
    read -r real_plain user system <<<"$(timed_run "$program")"
    cpu_plain=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    read -r real user system <<<"$(timed_run "$program" SCREEN_RECORD="$scratch/$program.mkv")"
    awk -v p="$program" -v r="$real" -v c0="$cpu_plain" -v u="$user" -v s="$system" \
        'BEGIN { printf "%-9s %9.3f %12.3f %12.3f %14.2f\n", p, r, c0, u + s, 100 * (u + s - c0) / r }'
done
