# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu,
# against Debian's arm64 multiarch packages (libpng-dev:arm64 and the like,
# installed beside the build machine's own). Tests run under qemu-aarch64.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch keeps the arm64 libraries, their CMake packages and pkg-config
# files under lib/aarch64-linux-gnu of the usual prefixes; the headers they
# share with the build machine's packages stay in /usr/include.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# No -L: the arm64 programs find their loader and libraries where multiarch
# put them, /lib/ld-linux-aarch64.so.1 and /usr/lib/aarch64-linux-gnu. The
# cross compiler's own tree has a C library of another version, with which
# a program hangs at its first new thread.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
