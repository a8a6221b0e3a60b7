/*
 * Opens files through the C runtime's wide calls, as a stdio stream or a bare descriptor.
 */
#include "screen/platform/open_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "screen/platform/windows/wide_text.h"

namespace screen::platform {

std::FILE* open_file(const std::string& path, const char* mode) {
    return _wfopen(wide_text(path).c_str(), wide_text(mode).c_str());
}

int create_file_descriptor(const std::string& path) {
    // An existing file is emptied; binary mode keeps "\n" from becoming "\r\n", and child
    // processes inherit no descriptor.
    return _wopen(wide_text(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

void close_file_descriptor(int fd) { _close(fd); }

}  // namespace screen::platform
