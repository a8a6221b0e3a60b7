#!/usr/bin/env bash
# What linking the programs with the shared screen library costs against the
# static one. Two builds that differ only in VGA_DEMOS_SHARED_PROGRAMS, then
# ROUNDS rounds in which build/bench/startup_cost measures the programs of
# each in turn (so that the machine's load changes between rounds, not
# between the two kinds), and the dynamic loader's own account of a
# one-frame run (LD_DEBUG=statistics: relocations and time, median of 9).
# Prints, for each program and kind, the median over the rounds.
# Usage: bench/shared_static.sh [ROUNDS]   (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
rounds=${1:-7}
kinds=(static shared)
declare -A option=([static]=OFF [shared]=ON)
for kind in "${kinds[@]}"; do
    cmake -S . -B "build-bench-$kind" -DCMAKE_BUILD_TYPE=Release -DVGA_DEMOS_SHARED_PROGRAMS="${option[$kind]}" >/dev/null
    cmake --build "build-bench-$kind" -j "$jobs" --target quellmar dravento orbelune startup_cost >/dev/null
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((round = 1; round <= rounds; ++round)); do
    for kind in "${kinds[@]}"; do
        "build-bench-$kind/bench/startup_cost" "build-bench-$kind/bin" |
            awk -v kind="$kind" 'NR > 1 {print "run", $1, kind, $2, $3, $4}' >>"$results"
    done
done
median() { sort -g | awk '{value[NR] = $1} END {print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2}'; }
printf '%-9s %-7s %14s %15s %12s %13s %14s\n' program kind "one frame, ms" "1,000 frames, ms" "max RSS, MB" relocations "loader, Mcycles"
for program in quellmar dravento orbelune; do
    for kind in "${kinds[@]}"; do
        settings=(SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=1)
        [ "$program" = orbelune ] && settings+=(SCREEN_CLOCK=virtual)
        loader=$(for ((run = 0; run < 9; ++run)); do
            env "${settings[@]}" LD_DEBUG=statistics "build-bench-$kind/bin/$program" </dev/null 2>&1 >/dev/null |
                sed -n 's/.*total startup time in dynamic loader: *\([0-9]*\) cycles.*/\1/p'
        done | median)
        relocations=$(env "${settings[@]}" LD_DEBUG=statistics "build-bench-$kind/bin/$program" </dev/null 2>&1 >/dev/null |
            sed -n 's/.*final number of relocations: *\([0-9]*\).*/\1/p')
        row() { awk -v p="$program" -v k="$kind" -v c="$1" '$2 == p && $3 == k {print $c}' "$results" | median; }
        printf '%-9s %-7s %14.2f %15.1f %12.1f %13s %14.2f\n' "$program" "$kind" "$(row 4)" "$(row 5)" "$(row 6)" \
            "$relocations" "$(echo "$loader" | awk '{print $1 / 1e6}')"
    done
done
