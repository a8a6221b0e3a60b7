#!/usr/bin/env bash
# Runs the programs of two builds to the same frames, headless and unpaced,
# and compares their screenshots byte for byte: a build with the software
# real format, or another architecture's build under its emulator, against
# the reference build. Prints each shot's result and run time; fails when
# any picture differs or any run fails, keeping the pictures for a look.
#
#   tests/same_pictures.sh REFERENCE_BIN CANDIDATE_BIN [EMULATOR [ARGUMENT...]]
#
# The BIN directories hold quellmar, dravento and orbelune (or
# quellmar.exe and so on); the emulator runs the candidate programs
# (qemu-aarch64 for an arm64 build, wine for a Windows build).
set -euo pipefail

if (($# < 2)); then
    echo "usage: $0 REFERENCE_BIN CANDIDATE_BIN [EMULATOR [ARGUMENT...]]" >&2
    exit 2
fi
reference_bin=$1
candidate_bin=$2
shift 2
emulator=("$@")

# Program and frame count (passes of orbelune), longest runs first so that
# the parallel runs end together.
shots=(
    quellmar:3817 quellmar:2016 dravento:600 quellmar:640 orbelune:300 dravento:301
    quellmar:193 dravento:175 orbelune:40 quellmar:32 dravento:3 dravento:2
    quellmar:1 dravento:1 orbelune:1
)

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/same_pictures.XXXXXX")
parallel_runs=$(nproc 2>/dev/null || echo 2)

# One run to the given frame count: the screenshot and its status and run
# time in microseconds, in files named after the shot.
shoot() {
    local side=$1 program=$2 frames=$3
    shift 3
    local name="$work_dir/$side-$program-$frames"
    local started_us=${EPOCHREALTIME/./} status=0
    SCREEN_OUTPUT=none SCREEN_PACE=none SCREEN_FRAMES=$frames SCREEN_SHOT=$name.png \
        "$@" </dev/null >"$name.out" 2>&1 || status=$?
    echo "$status $((${EPOCHREALTIME/./} - started_us))" >"$name.result"
}

# The program in a BIN directory, with the .exe of a Windows build.
program_in() {
    if [ -e "$1/$2.exe" ]; then echo "$1/$2.exe"; else echo "$1/$2"; fi
}

# Starts a run in the background, at most parallel_runs at a time.
start_run() {
    while (($(jobs -rp | wc -l) >= parallel_runs)); do wait -n || true; done
    shoot "$@" &
}

for shot in "${shots[@]}"; do
    program=${shot%%:*}
    frames=${shot##*:}
    start_run candidate "$program" "$frames" "${emulator[@]}" "$(program_in "$candidate_bin" "$program")"
    start_run reference "$program" "$frames" "$(program_in "$reference_bin" "$program")"
done
wait

failures=0
for shot in "${shots[@]}"; do
    program=${shot%%:*}
    frames=${shot##*:}
    read -r reference_status _ <"$work_dir/reference-$program-$frames.result"
    read -r candidate_status candidate_us <"$work_dir/candidate-$program-$frames.result"
    if ((reference_status != 0 || candidate_status != 0)); then
        verdict="FAILED RUN (status $reference_status, candidate $candidate_status)"
    elif cmp -s "$work_dir/reference-$program-$frames.png" "$work_dir/candidate-$program-$frames.png"; then
        verdict=same
    else
        verdict=DIFFERENT
    fi
    printf '%-9s %5d frames: %-9s %4d.%02d s\n' "$program" "$frames" "$verdict" \
        $((candidate_us / 1000000)) $((candidate_us / 10000 % 100))
    # What a failed run wrote, where a reader of this output alone sees it.
    for side in reference candidate; do
        read -r status _ <"$work_dir/$side-$program-$frames.result"
        ((status == 0)) || sed "s/^/    $side: /" "$work_dir/$side-$program-$frames.out" | tail -n 10
    done
    [ "$verdict" = same ] || failures=$((failures + 1))
done

if ((failures)); then
    echo "$failures of ${#shots[@]} shots differ or failed; pictures and output kept in $work_dir"
    exit 1
fi
rm -rf "$work_dir"
echo "all ${#shots[@]} pictures byte-identical"
