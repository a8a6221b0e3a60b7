#!/bin/sh
# abi.sh write|check LIBRARY BASELINE HEADER_DIR...: the shared library's
# interface as abidw describes it (its exported names and the types they
# reach, as the public headers declare them), written to the baseline, or
# compared with it by abidiff.
set -eu
mode=$1 library=$2 baseline=$3
shift 3
headers=""
for folder in "$@"; do
    headers="$headers --headers-dir $folder"
done
# The translation units' paths are kept relative to the source tree, so that
# the description does not depend on where the tree lies.
source_root=$(cd "$(dirname "$0")/../.." && pwd)
describe() {
    # shellcheck disable=SC2086
    description=$(abidw --no-corpus-path --no-comp-dir-path --no-show-locs --drop-private-types \
        --drop-undefined-syms --type-id-style hash $headers "$library")
    printf '%s\n' "$description" | sed "s#path='$source_root/#path='#"
}
case $mode in
    write)
        describe >"$baseline.new"
        mv "$baseline.new" "$baseline"
        echo "wrote $baseline"
        ;;
    check)
        current=$(mktemp)
        trap 'rm -f "$current"' EXIT
        describe >"$current"
        status=0
        abidiff --no-show-locs --suppressions "$source_root/screen/abi/system_types.suppr" "$baseline" "$current" || status=$?
        # abidiff's status is a set of bits: 1 an error, 2 a usage error, 4 a
        # change of the interface, 8 a change that breaks it.
        if [ $((status & 3)) -ne 0 ]; then
            echo "abidiff failed (status $status)"
            exit 1
        elif [ $((status & 8)) -ne 0 ]; then
            echo "The library's interface changed incompatibly (above): programs built against the old one would"
            echo "break. Raise the project's major VERSION (the soname's major), then regenerate the baseline:"
            echo "  cmake --build BUILD --target abi_baseline"
            exit 1
        elif [ $((status & 4)) -ne 0 ]; then
            echo "The library's interface grew or changed compatibly (above). Raise the project's minor VERSION,"
            echo "then regenerate the baseline:  cmake --build BUILD --target abi_baseline"
            exit 1
        fi
        ;;
    *)
        echo "usage: abi.sh write|check LIBRARY BASELINE HEADER_DIR..." >&2
        exit 2
        ;;
esac
