// A console program started from Explorer (or from a console by `start`)
// gets a new console with no other process on it; one started from cmd,
// PowerShell or a script shares the console of its parent, or has none at
// all when its parent has none. Only the first kind is given back: the
// program stays a console program, so that a shell still waits for it, its
// streams and its exit status, as it does for every console program.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "screen/platform/platform.h"

namespace screen::platform {

bool leave_console_of_its_own() {
    // Room for two: a second process on the console is all it takes to keep
    // it (0 means there is no console).
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    if (FreeConsole() == 0) return false;
    // The descriptors and handles still name the console's, which are gone:
    // reads must find no input, not fail, and writes vanish.
    const int null_device = _open("NUL", _O_RDWR | _O_BINARY);
    if (null_device < 0) return true;
    for (const int fd : {0, 1, 2}) _dup2(null_device, fd);
    _close(null_device);
    SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(0)));
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
    return true;
}

}  // namespace screen::platform
