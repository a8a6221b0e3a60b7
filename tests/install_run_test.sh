#!/usr/bin/env bash
# install_run_test.sh BUILD_DIR SHOTS_DIR: installs the build into a
# temporary prefix and checks what lands there: the programs run headless
# from it and draw the build's own pictures, they record through the
# installed recording module, the manual pages render without
# warnings, the desktop entries validate, the icons have their sizes.
set -euo pipefail
build=$1
shots=$2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null

programs=(quellmar dravento orbelune)
for program in "${programs[@]}"; do
    for file in "bin/$program" "share/man/man6/$program.6.gz" "share/applications/$program.desktop"; do
        [ -f "$prefix/$file" ] || fail "$file not installed"
    done
    for size in 48 128 256; do
        icon=$prefix/share/icons/hicolor/${size}x$size/apps/$program.png
        [ "$(identify -format '%w %h' "$icon" 2>&1)" = "$size $size" ] || fail "$icon is not $size x $size"
    done
    if readelf -d "$prefix/bin/$program" | grep -Eq 'RPATH|RUNPATH'; then
        fail "$program looks for libraries in a fixed path"
    fi
done
for file in share/man/man7/vga-demos-settings.7.gz share/doc/vga-demos/README.md share/doc/vga-demos/copyright \
    share/doc/vga-demos/docs/quellmar.png share/doc/vga-demos/docs/quellmar.gif share/doc/vga-demos/docs/index.md; do
    [ -f "$prefix/$file" ] || fail "$file not installed"
done

# From another directory and with only the prefix on PATH besides the
# system's, as a user runs them.
while read -r program frames pace; do
    if ! (cd "$work" && env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" SCREEN_OUTPUT=none \
        SCREEN_PACE="$pace" SCREEN_FRAMES="$frames" SCREEN_SHOT="$work/$program.png" "$program" </dev/null >/dev/null); then
        fail "installed $program did not end normally"
    elif ! cmp -s "$work/$program.png" "$shots/$program.png"; then
        fail "installed $program drew a picture unlike the build's"
    fi
done <"$shots/runs.txt"

# The module is found beside the installed programs, not in the build.
if find "$build" -path "*/vga-demos/recording.so" | grep -q .; then
    module=$(find "$prefix" -name recording.so -path '*/vga-demos/*')
    [ -n "$module" ] || fail "the recording module is not installed in a vga-demos folder"
    if ! (cd "$work" && env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" SCREEN_OUTPUT=none SCREEN_CLOCK=virtual \
        SCREEN_FRAMES=5 SCREEN_RECORD="$work/run.mkv" LD_DEBUG=files quellmar </dev/null >/dev/null 2>"$work/record.err"); then
        fail "installed quellmar could not record: $(grep -v '^ *[0-9]*:' "$work/record.err")"
    elif ! grep -q "file=$prefix/.*/vga-demos/recording.so" "$work/record.err"; then
        fail "installed quellmar did not load the installed recording module"
    fi
fi

for page in "$prefix"/share/man/man*/*.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all,mac -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
rendered=$(MANPATH="$prefix/share/man" MANWIDTH=80 man 6 quellmar 2>/dev/null | grep -c 'SCREEN_' || true)
[ "$rendered" -gt 0 ] || fail "man 6 quellmar did not render from the prefix"

desktop-file-validate "$prefix"/share/applications/*.desktop || fail "desktop entries do not validate"

((failures == 0)) || exit 1
echo "installed into a temporary prefix: all checks passed"
