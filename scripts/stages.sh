# Runs the stages of ./test side by side, each with its output in a log of
# its own, and reports them in order once all have finished. Sourced, not run.

stage_log_dir=build-logs
declare -a stage_names=()
declare -A stage_pids=()

# Starts a stage: a name, then the command that runs it.
start_stage() {
    local name=$1
    shift
    mkdir -p "$stage_log_dir"
    ("$@") >"$stage_log_dir/$name.log" 2>&1 &
    stage_pids[$name]=$!
    stage_names+=("$name")
    echo "== started: $name"
}

# Waits for every stage, prints each one's output and says how it ended;
# fails when any stage failed.
finish_stages() {
    local name status failed=()
    for name in "${stage_names[@]}"; do
        status=0
        wait "${stage_pids[$name]}" || status=$?
        echo
        echo "================ $name"
        cat "$stage_log_dir/$name.log"
        if ((status == 0)); then
            echo "== $name: passed"
        else
            echo "== $name: FAILED (status $status)"
            failed+=("$name")
        fi
    done
    if ((${#failed[@]})); then
        # The failures again, last, where a reader of only the end of a long
        # output sees them.
        for name in "${failed[@]}"; do
            echo
            echo "================ the failures of $name"
            grep -E -A3 'Failure|FAILED|failed|Error|error:' "$stage_log_dir/$name.log" | tail -n 60 || true
            echo "---- the end of its output"
            tail -n 25 "$stage_log_dir/$name.log"
        done
        echo "failed stages: ${failed[*]}"
        return 1
    fi
    echo "all stages passed: ${stage_names[*]}"
}
