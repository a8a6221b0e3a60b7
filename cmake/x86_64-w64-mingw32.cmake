# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX threads
# variant, whose libstdc++ has std::thread and std::condition_variable),
# against SDL2, libpng and GoogleTest built from Debian's source packages by
# scripts/windows-deps.sh and Debian's libz-mingw-w64-dev. Tests run under
# Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake \
#         -DWINDOWS_DEPS=$(scripts/windows-deps.sh)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(WINDOWS_DEPS "" CACHE PATH "the prefix scripts/windows-deps.sh built the dependencies into")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees the Windows libraries only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${WINDOWS_DEPS}/lib/pkgconfig)
# Recording needs FFmpeg, which is not built for Windows.
set(SCREEN_RECORDING OFF CACHE BOOL "")
# zlib linked in, not its DLL.
set(ZLIB_LIBRARY /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "")
# The C and C++ runtimes and winpthreads linked in: beside the programs, and
# beside the screen library's DLL, only SDL2.dll is needed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
