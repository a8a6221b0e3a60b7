#!/usr/bin/env bash
# Measures recording. On the virtual clock: refreshes recorded per second of
# wall time and as a multiple of real time, the CPU seconds and the largest
# resident size, for each program and format, and the same run unrecorded
# (fmt -), the floor the drawing itself sets. On the real clock: the share of a core that recording into
# .mkv adds to a paced headless run of the same length, and whether a
# real-time .mp4 keeps up on two cores (taskset -c 0,1).
# Usage: bench/record.sh [refreshes]   (default 700)
# RECORD_BENCH_CORES chooses the two cores (default 0,1): on a shared machine
# pick two that nothing else keeps busy. RECORD_BENCH_VIRTUAL_ONLY=1 stops
# after the virtual clock.
set -euo pipefail
cd "$(dirname "$0")/.."
refreshes=${1:-700}
for program in quellmar dravento orbelune; do
    [ -x "build/bin/$program" ] || { echo "build first: ./test or ./run $program" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs a program with the given settings; prints wall, user and system
# seconds and the largest resident size in kB.
timed_run() {
    local program=$1
    shift
    /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" \
        env SCREEN_OUTPUT=none SCREEN_FRAMES="$refreshes" "$@" "build/bin/$program" </dev/null >/dev/null 2>"$scratch/err"
    cat "$scratch/time"
}

echo "== virtual clock, $refreshes refreshes"
printf '%-9s %-4s %14s %7s %9s %8s %10s %11s\n' program fmt refreshes/s x_real wall_s cpu_s size_kB max_rss_MB
for program in quellmar dravento orbelune; do
    # Refreshes a second: 31,469 lines a second, 449 a refresh at 320 x 200
    # and 525 at dravento's 640 x 480.
    lines=449
    [ "$program" = dravento ] && lines=525
    for format in - mkv mp4 gif; do
        file=$scratch/$program.$format
        size_kb=0
        if [ "$format" = - ]; then
            read -r real user system rss <<<"$(timed_run "$program" SCREEN_CLOCK=virtual)"
        else
            read -r real user system rss <<<"$(timed_run "$program" SCREEN_CLOCK=virtual SCREEN_RECORD="$file")"
            size_kb=$(($(stat -c %s "$file") / 1024))
        fi
        awk -v p="$program" -v f="$format" -v n="$refreshes" -v r="$real" -v u="$user" -v s="$system" -v k="$size_kb" \
            -v m="$rss" -v l="$lines" 'BEGIN { printf "%-9s %-4s %14.1f %7.1f %9.3f %8.3f %10d %11.1f\n", p, f, n / r,
                n / r / (31469 / l), r, u + s, k, m / 1024 }'
        rm -f "$file"
    done
done
[ "${RECORD_BENCH_VIRTUAL_ONLY:-}" = 1 ] && exit 0

echo "== real clock, paced, $refreshes frames: CPU of the run without and with SCREEN_RECORD=.mkv"
printf '%-9s %9s %12s %12s %14s\n' program wall_s cpu_plain_s cpu_record_s added_%_core
for program in quellmar dravento orbelune; do
    read -r real_plain user system _ <<<"$(timed_run "$program")"
    cpu_plain=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    read -r real user system _ <<<"$(timed_run "$program" SCREEN_RECORD="$scratch/$program.mkv")"
    awk -v p="$program" -v r="$real" -v c0="$cpu_plain" -v u="$user" -v s="$system" \
        'BEGIN { printf "%-9s %9.3f %12.3f %12.3f %14.2f\n", p, r, c0, u + s, 100 * (u + s - c0) / r }'
done

cores=${RECORD_BENCH_CORES:-0,1}
echo "== real clock, paced, $refreshes frames into .mp4 on two cores (taskset -c $cores)"
printf '%-9s %9s %10s %8s %6s %12s %11s\n' program wall_s refreshes dropped late cpu_%_core max_rss_MB
for program in quellmar dravento orbelune; do
    read -r real user system rss <<<"$(timed_run "$program" SCREEN_RECORD="$scratch/$program.mp4" taskset -c "$cores")"
    read -r recorded dropped late < <(sed -n 's/^recorded \([0-9]*\) .*, \([0-9]*\) dropped.*, \([0-9]*\) late.*/\1 \2 \3/p' "$scratch/err")
    awk -v p="$program" -v r="$real" -v n="$recorded" -v d="$dropped" -v l="$late" -v u="$user" -v s="$system" -v m="$rss" \
        'BEGIN { printf "%-9s %9.3f %10d %8d %6d %12.1f %11.1f\n", p, r, n, d, l, 100 * (u + s) / r, m / 1024 }'
    rm -f "$scratch/$program.mp4"
done
