# Shared by ./run and ./test: installs the Debian packages the build needs
# and builds in Release. Sourced, not run.

build_packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libgtest-dev libgmock-dev scdoc
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libgif-dev)
# What ./run package needs besides: dpkg-shlibdeps and dpkg-gencontrol, and
# Doxygen for the interface reference in libvga-demos-dev.
package_packages=(dpkg-dev doxygen)
test_packages=(libbenchmark-dev libmpfr-dev xvfb xauth xdotool x11-apps imagemagick tmux procps time ffmpeg man-db desktop-file-utils
    lintian debootstrap abigail-tools doxygen)
# The browser build and its test in two browsers: emscripten brings Node and
# Python; dpkg-dev unpacks the source packages of zlib and libpng; npm
# fetches the browser driver over TLS, which needs the certificate
# authorities.
web_packages=(cmake make emscripten dpkg-dev)
web_test_packages=(chromium firefox-esr nodejs ca-certificates)
# Debian's npm where Node is not yet there or came without one (another
# archive's Node may bring its own, which Debian's would conflict with),
# installed with the rest before the stages start.
command -v npm >/dev/null || web_test_packages+=(npm)
# The fuzz targets of the key input: Clang with its libFuzzer runtime.
fuzz_packages=(clang libclang-rt-14-dev)
# The cross build for 64-bit ARM: the cross compiler, qemu to run its
# programs, and the arm64 libraries beside the build machine's own.
arm64_packages=(g++-aarch64-linux-gnu qemu-user libpng-dev:arm64 libgtest-dev:arm64 libsdl2-dev:arm64)
# The software real format's check on 32-bit x86, from an x86-64 machine:
# Debian's cross compiler, as g++-multilib conflicts with the arm64 one. Its
# programs link statically and run on the build machine.
x86_32_packages=(g++-i686-linux-gnu)
# The cross build for Windows: mingw-w64 with POSIX threads, Debian's zlib
# for it, nasm for the assembly of x264 and FFmpeg, dpkg-dev to unpack the
# source packages scripts/windows-deps.sh builds, zip to pack the programs;
# Wine to run them in the tests, unzip to unpack the zip as a user would,
# icoutils and xmllint to read the programs' resources back.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nasm dpkg-dev zip)
windows_test_packages=(wine wine64 unzip icoutils libxml2-utils)

# Installs those of the given Debian packages that are missing.
install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [ "$(id -u)" = 0 ] || sudo=(sudo)
    echo "Installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# Lets apt install arm64 packages beside the build machine's own; the next
# install_packages of an arm64 package then reads their lists.
add_arm64_architecture() {
    dpkg --print-foreign-architectures | grep -qx arm64 && return 0
    local sudo=()
    [ "$(id -u)" = 0 ] || sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture arm64
}

jobs=$(nproc 2>/dev/null || echo 2)

# Configures and builds into the given directory with extra CMake options.
build_into() {
    local directory=$1
    shift
    cmake -S . -B "$directory" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$directory" -j "$jobs"
}

# Configures the Windows cross build in the given directory against the
# libraries of scripts/windows-deps.sh (built when missing) and builds it,
# or only the given targets.
build_windows() {
    local directory=$1
    shift
    windows_deps=$(scripts/windows-deps.sh "$jobs")
    cmake -S . -B "$directory" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
        -DWINDOWS_DEPS="$windows_deps" >/dev/null
    cmake --build "$directory" -j "$jobs" ${1:+--target "$@"}
}

# Runs Windows programs under Wine from now on: in a prefix of their own
# (the given folder), quiet, without a display (console programs need
# none), finding the DLLs of scripts/windows-deps.sh.
use_wine_prefix() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    [ -n "${windows_deps:-}" ] && export WINEPATH="$windows_deps/bin"
    unset DISPLAY WAYLAND_DISPLAY
    mkdir -p "$WINEPREFIX"
    # One server for the prefix's set-up and every run that follows, ended
    # by the caller's `wineserver -k`, so that no run starts while a server
    # that lingered after the last one is going away; one that the build's
    # runs left is ended first.
    wineserver -k 2>/dev/null || true
    wineserver -w
    wineserver -p
    wineboot -i >/dev/null 2>&1
}

# Configures and builds the web pages into build-web/site, with zlib and
# libpng built from Debian's sources. Debian's Node does not look in Debian's
# module folder by itself, which emcc's tools need.
build_web() {
    export NODE_PATH=/usr/share/nodejs
    local web_deps
    web_deps=$(scripts/web-deps.sh "$jobs")
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DWEB_DEPS="$web_deps" -DVGA_DEMOS_EXAMPLES=ON >/dev/null
    cmake --build build-web -j "$jobs"
}

# The pages' browser driver at the version package-lock.json pins. Debian's
# npm only where no npm came with Node.
install_node_modules() {
    command -v npm >/dev/null || install_packages npm
    [ node_modules/.package-lock.json -nt package-lock.json ] && return 0
    npm ci --no-audit --no-fund --loglevel=error
}
