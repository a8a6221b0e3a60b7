# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX threads
# variant, whose libstdc++ has std::thread and std::condition_variable),
# against SDL2, libpng, GoogleTest, giflib, x264 and FFmpeg built from
# Debian's source packages by scripts/windows-deps.sh and Debian's
# libz-mingw-w64-dev. Tests run under Wine.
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
# The configure checks read this file again in the same process without
# WINDOWS_DEPS, and the environment is the process's: they leave it be.
if(WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${WINDOWS_DEPS}/lib/pkgconfig)
endif()
# zlib linked in, not its DLL: by libpng, and by FFmpeg (pkg-config's -lz,
# which CMake would otherwise find as the DLL's import library).
set(ZLIB_LIBRARY /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "")
set(pkgcfg_lib_FFMPEG_z /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "")
# The C and C++ runtimes and winpthreads linked in, into the recording
# module and the screen library's DLL too: beside the programs only SDL2.dll
# and recording.dll are needed, and beside the library's DLL only SDL2.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
