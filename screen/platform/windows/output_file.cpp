// Windows: the C runtime's wide open, since its narrow one reads a name in
// the ANSI code page, not UTF-8.
#include "screen/platform/output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "screen/platform/windows/wide_text.h"

namespace screen::platform {

int open_output_file(const std::string& path, int& error) {
    const int fd = _wopen(wide_text(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) error = errno;
    return fd;
}

void close_output_file(int fd) { _close(fd); }

}  // namespace screen::platform
