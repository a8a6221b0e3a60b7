/*
 * Passes names to the system byte for byte, as POSIX paths need no conversion from UTF-8.
 */
#include "screen/platform/open_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace screen::platform {

std::FILE* open_file(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

int create_file_descriptor(const std::string& path) {
    // The umask narrows 0666; O_CLOEXEC keeps the descriptor from programs started by exec.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void close_file_descriptor(int fd) { close(fd); }

}  // namespace screen::platform
