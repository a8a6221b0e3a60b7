#!/usr/bin/env bash
# fresh-install-check.sh PACKAGE.deb SHOTS_DIR: installs the programs'
# package, and the library packages beside it in its folder, on a brand-new
# minimal Debian 12 (a debootstrap chroot) with apt-get, then as an
# ordinary user runs the programs from PATH headless and compares their
# pictures with SHOTS_DIR (the package build's own), records, renders a
# manual page, validates the installed desktop entries; installs the
# development package and, as that user, builds the examples it carries
# through its CMake package and through pkg-config, runs them headless and
# compares their pictures with the committed ones (examples/*.png); and
# removes and purges every package again, checking that nothing of them is
# left. Needs root. The base system is cached in build-fresh/ after the
# first run.
set -euo pipefail
deb=$(realpath "$1")
shots=$(realpath "$2")
cd "$(dirname "$0")/.."
source_dir=$PWD
[ "$(id -u)" = 0 ] || { echo "fresh-install-check: needs root (chroot)" >&2; exit 2; }

cache=build-fresh/bookworm-minbase.tar
log=build-fresh/last-check.log
mkdir -p build-fresh
: >"$log"
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
architecture=$(dpkg-deb -f "$deb" Architecture)
# The library packages of the same build, beside the programs' package.
runtime_deb=$(dirname "$deb")/libvga-demos1_${version}_$architecture.deb
dev_deb=$(dirname "$deb")/libvga-demos-dev_${version}_$architecture.deb
for file in "$runtime_deb" "$dev_deb"; do
    [ -f "$file" ] || { echo "fresh-install-check: no $file beside $deb" >&2; exit 2; }
done
runtime_package=$(dpkg-deb -f "$runtime_deb" Package)
dev_package=$(dpkg-deb -f "$dev_deb" Package)
SECONDS=0
step() { echo "[${SECONDS}s] $*"; }
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The mirror this machine's apt uses, so that nothing names a server here.
apt_mirror() {
    local mirror
    mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$mirror" ] || mirror=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
    echo "$mirror"
}

if [ ! -f "$cache" ]; then
    mirror=$(apt_mirror)
    [ -n "$mirror" ] || { echo "fresh-install-check: no Debian mirror in the apt configuration" >&2; exit 1; }
    boot=$(mktemp -d "${TMPDIR:-/tmp}/fresh-install-boot.XXXX")
    chmod 755 "$boot"
    step "debootstrap --variant=minbase bookworm"
    if ! debootstrap --variant=minbase bookworm "$boot" "$mirror" >"$boot.log" 2>&1; then
        tail -n 20 "$boot.log"
        rm -rf --one-file-system "$boot" "$boot.log"
        exit 1
    fi
    mkdir -p "$(dirname "$cache")"
    tar -C "$boot" -cf "$cache.part" . && mv "$cache.part" "$cache"
    rm -rf --one-file-system "$boot" "$boot.log"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/fresh-install-root.XXXX")
# Unmount first and never remove across a mount point.
cleanup() {
    umount "$root/proc" 2>/dev/null || umount -l "$root/proc" 2>/dev/null || true
    if grep -q " $root/" /proc/mounts; then
        echo "left $root in place: still mounted" >&2
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
step "unpacking the base system"
tar -C "$root" -xf "$cache"
chmod 755 "$root"
cp /etc/resolv.conf "$root/etc/" 2>/dev/null || true
mount -t proc proc "$root/proc"

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"
}
# apt-get in the chroot, its chatter kept in the log (shown when it fails).
apt_in_root() {
    if ! in_root apt-get -q -y "$@" >>"$log" 2>&1; then
        tail -n 20 "$log"
        return 1
    fi
}
installed_packages() { in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort; }

step "apt-get update; man-db for reading the pages"
apt_in_root update
apt_in_root install --no-install-recommends man-db
in_root useradd -m -s /bin/bash player
installed_packages >"$root/tmp/before"
system_files() { (cd "$root" && find usr etc var/lib/dpkg/info -xdev | sort); }
system_files >"$root/tmp/files-before"

step "apt-get install ./$(basename "$deb") ./$(basename "$runtime_deb")"
cp "$deb" "$runtime_deb" "$dev_deb" "$root/tmp/"
apt_in_root install "./tmp/$(basename "$deb")" "./tmp/$(basename "$runtime_deb")"
installed_packages >"$root/tmp/after"
added=$(comm -13 "$root/tmp/before" "$root/tmp/after")
echo "packages added: $(echo "$added" | wc -l): $(echo "$added" | tr '\n' ' ')"
if echo "$added" | grep -q -- '-dev$'; then fail "a development package came with it"; fi

# A package must depend on exactly the packages that hold the libraries
# its programs and libraries link (the programs' recording module too).
check_depends() {
    local deb=$1 depends linked
    depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
    linked=$(
        for binary in $(dpkg-deb -c "$deb" |
            awk '$1 ~ /^-/ && ($1 ~ /^-..x/ || $6 ~ /\.so(\.[0-9]+)*$/) {sub("^\\./", "/", $6); print $6}'); do
            for soname in $(readelf -d "$root$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
                # The dynamic loader, which a library may name too, is the
                # one line ldd gives without an arrow.
                library=$(in_root ldd "$binary" |
                    awk -v name="$soname" '$1 == name && $3 ~ /^\// {print $3} $2 ~ /^\(/ && $1 ~ ("/" name "$") {print $1}')
                # dpkg knows a library by the path its package ships, which on a
                # merged /usr may be the /usr one of the path ldd reports.
                { [ -n "$library" ] && { in_root dpkg -S "$library" 2>/dev/null || in_root dpkg -S "/usr$library" 2>/dev/null; }; } ||
                    echo "(no package has $soname of $binary)"
            done
        done | sed 's/:.*//' | sort -u)
    if [ "$depends" = "$linked" ]; then
        echo "$(dpkg-deb -f "$deb" Package) depends on the packages of the linked libraries: $(echo $depends)"
    else
        fail "$(dpkg-deb -f "$deb" Package) depends on $(echo $depends), not the packages of the linked libraries ($(echo $linked))"
    fi
}
check_depends "$deb"
check_depends "$runtime_deb"

step "the programs from PATH, as an ordinary user"
while read -r program frames pace; do
    shot=/home/player/$program.png
    where=$(in_root su -l player -c "command -v $program" || true)
    [ -n "$where" ] || { fail "$program is not on an ordinary user's PATH"; continue; }
    if ! in_root su -l player -c \
        "SCREEN_OUTPUT=none SCREEN_PACE=$pace SCREEN_FRAMES=$frames SCREEN_SHOT=$shot $program </dev/null >/dev/null"; then
        fail "$where did not end normally"
    elif ! cmp -s "$root$shot" "$shots/$program.png"; then
        fail "$where drew a picture unlike the build's"
    else
        echo "$where: the build's picture"
    fi
done <"$shots/runs.txt"

recording=/home/player/quellmar.mkv
if in_root su -l player -c \
    "SCREEN_OUTPUT=none SCREEN_CLOCK=virtual SCREEN_FRAMES=5 SCREEN_RECORD=$recording quellmar </dev/null >/dev/null 2>&1" &&
    [ -s "$root$recording" ]; then
    echo "quellmar recorded through the installed recording module"
else
    fail "quellmar could not record: the installed recording module did not load"
fi

page=$(in_root su -l player -c "MANWIDTH=80 man 6 quellmar 2>&1" || true)
if echo "$page" | grep -q '^ *quellmar - '; then echo "man 6 quellmar: rendered"; else fail "man 6 quellmar: $page"; fi

desktop-file-validate "$root"/usr/share/applications/*.desktop && echo "desktop entries: valid" ||
    fail "the installed desktop entries do not validate"

# The compilers and build tools a developer brings, marked as pulled in so
# that the autoremove at the end takes them away with the rest.
tools=(cmake make gcc g++ pkg-config)
step "apt-get install ./$(basename "$dev_deb") ${tools[*]}"
apt_in_root install --no-install-recommends "./tmp/$(basename "$dev_deb")" "${tools[@]}"
in_root apt-mark auto "${tools[@]}" >>"$log"

# The developers' manual and the interface reference.
for page in writing-a-program.md library.md reference/index.html; do
    [ -f "$root/usr/share/doc/$dev_package/$page" ] || fail "$dev_package has no $page in its documentation"
done

# Each example of the development package's copy, built by the ordinary user
# in a folder of their own with the CMake package and with pkg-config (the
# shared and the static library), links the library it asked for and, run
# headless, draws the committed picture.

step "the examples of $dev_package, as an ordinary user"
examples=/usr/share/doc/$dev_package/examples
in_root su -l player -c "cp -r $examples examples"
as_player() { in_root su -l player -c "$1" >>"$log" 2>&1; }
example_picture() {
    local name=$1 way=$2 program=$3 library=$4
    local shot=/home/player/$name-${way//[ ,]/-}.png
    local linked=static
    [[ $(in_root ldd "/home/player/$program") == *libvga-demos.so.1* ]] && linked=shared
    if [ "$linked" != "$library" ]; then
        fail "example $name ($way) links the $linked library, not the $library one"
    elif ! as_player "SCREEN_OUTPUT=none SCREEN_CLOCK=virtual SCREEN_FRAMES=40 SCREEN_SHOT=$shot $program </dev/null >/dev/null"; then
        fail "example $name ($way) did not end normally"
    elif ! cmp -s "$root$shot" "$source_dir/examples/$name.png"; then
        fail "example $name ($way) drew a picture unlike examples/$name.png"
    else
        echo "example $name ($way): the committed picture"
    fi
}
for example in c:wave cpp:rings; do
    folder=examples/${example%%:*}
    name=${example#*:}
    [ -f "$root$examples/$name.png" ] || fail "$examples has no $name.png"
    if as_player "cmake -S $folder -B $folder/build && cmake --build $folder/build"; then
        example_picture "$name" "CMake package" "$folder/build/$name" shared
    else
        fail "example $name does not build with the CMake package: $(tail -n 5 "$log")"
    fi
    for way in shared static; do
        static=
        [ "$way" = static ] && static=1
        if as_player "make -C $folder clean && make -C $folder STATIC=$static"; then
            example_picture "$name" "pkg-config, $way" "$folder/$name" "$way"
        else
            fail "example $name does not build with pkg-config ($way): $(tail -n 5 "$log")"
        fi
    done
done

step "apt-get remove, dpkg --purge, apt-get autoremove"
ours=("$package" "$runtime_package" "$dev_package")
apt_in_root remove "${ours[@]}"
# apt cannot name a package that came from a file once it is removed.
for name in "${ours[@]}"; do
    in_root dpkg --purge "$name" >>"$log" 2>&1 || fail "dpkg --purge $name failed"
done
apt_in_root autoremove --purge
for name in "${ours[@]}"; do
    in_root dpkg-query -W -f '${db:Status-Abbrev}' "$name" 2>/dev/null | grep -q . && fail "$name is still known to dpkg"
done
installed_packages | cmp -s - "$root/tmp/before" || fail "the packages they pulled in were not all removed with them"
left=$(system_files | comm -13 "$root/tmp/files-before" -)
[ -z "$left" ] || fail "left behind: $(echo $left)"

step "done"
((failures == 0)) || exit 1
echo "fresh Debian 12: installed, run, removed: all checks passed"
