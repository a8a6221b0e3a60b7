#!/usr/bin/env bash
# Builds the libFuzzer targets of the terminal's key input with Clang (into
# build-fuzz) and runs each, seeded from fuzz/seeds:
#   bench/fuzz.sh [SECONDS]   each target for that long (default 60); what it
#                             finds is kept in build-fuzz/corpus for later runs
#   bench/fuzz.sh --runs N    each target for N inputs from the seeds alone,
#                             with a fixed random seed (what ./test runs)
# For each target it prints the inputs run, inputs a second and the coverage
# reached: edges of the instrumented code and libFuzzer's features. A finding
# (a crash, a sanitizer report, a broken property) fails the script and
# leaves its input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

limit_option=(-max_total_time="${1:-60}")
fresh_corpus=false
if [ "${1:-}" = --runs ]; then
    limit_option=(-runs="${2:?usage: bench/fuzz.sh --runs N}" -seed=1)
    fresh_corpus=true
fi

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One seed file per line of the list, the line's escapes turned into bytes.
write_seeds() {
    local list=$1 directory=$2 line count=0
    mkdir -p "$directory"
    while IFS= read -r line; do
        [[ -z $line || $line == '#'* ]] && continue
        printf '%b' "$line" >"$directory/seed-$count"
        count=$((count + 1))
    done <"$list"
}

for target in key_decoder utf8_cp437; do
    seeds=$work/$target-seeds
    write_seeds "fuzz/seeds/$target.txt" "$seeds"
    corpus=build-fuzz/corpus/$target
    $fresh_corpus && corpus=$work/$target-corpus
    mkdir -p "$corpus"
    dictionary=()
    [ -f "fuzz/$target.dict" ] && dictionary=(-dict="fuzz/$target.dict")
    log=$work/$target.log
    if ! "build-fuzz/${target}_fuzz" "${limit_option[@]}" "${dictionary[@]}" -max_len=512 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/ "$corpus" "$seeds" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "$target: the fuzzer found a fault (its input is in build-fuzz/)" >&2
        exit 1
    fi
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    edges=$(sed -n 's/^INFO: Loaded 1 modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log")
    reached=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    features=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    echo "$target: $inputs inputs, $rate a second, coverage $reached of $edges edges, $features features," \
        "corpus $(find "$corpus" -type f | wc -l) inputs; nothing found"
done
