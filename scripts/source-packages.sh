# What the scripts that build libraries from Debian's own source packages
# share: a deb-src entry, so that apt-get source finds them, and their
# versions. Sourced, not run.

sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)

# A deb-src entry for bookworm main, from the same archive as the machine's
# own deb entries.
add_source_entry() {
    local entry=/etc/apt/sources.list.d/vga-demos-sources.sources
    [ -e "$entry" ] && return 0
    local archive
    archive=$(grep -hs -E '^URIs:' /etc/apt/sources.list.d/*.sources | awk '$2 ~ /debian\/?$/ {print $2; exit}' || true)
    if [ -z "$archive" ]; then
        archive=$(grep -hs -E '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
            awk '{for (i = 2; i <= NF; i++) if ($i !~ /^\[/) {print $i; exit}}' | grep -m1 -E 'debian/?$' || true)
    fi
    if [ -z "$archive" ]; then
        echo "no Debian archive found among the apt sources" >&2
        exit 1
    fi
    printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$archive" | "${sudo[@]}" tee "$entry" >/dev/null
    # Another stage of ./test may hold apt's lists for a while.
    local attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10 11 12; do
        "${sudo[@]}" apt-get update -q >&2 && return 0
        sleep 5
    done
    "${sudo[@]}" apt-get update -q >&2
}

# The first version listed. awk reads to the end: apt-cache writes a long
# record (ffmpeg's) in more than one piece, and a reader gone after the
# first would end it with SIGPIPE.
source_version() {
    apt-cache showsrc "$1" | awk '$1 == "Version:" && !found {print $2; found = 1}'
}

# The given source packages with their versions, "NAME-VERSION+" each, for
# a cache key; fails on a package that has no source.
sources_key() {
    local package version key=""
    for package in "$@"; do
        version=$(source_version "$package")
        if [ -z "$version" ]; then
            echo "no source package $package" >&2
            exit 1
        fi
        key+="$package-$version+"
    done
    echo "$key"
}

# Unpacks the given source packages into the current folder.
fetch_sources() {
    local package
    for package in "$@"; do
        echo "== source of $package" >&2
        apt-get source -q "$package" >&2
    done
}
