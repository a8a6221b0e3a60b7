/*
 * Creates or empties files as raw descriptors, copying errno out at once.
 */
#include "screen/platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace screen::platform {

int open_output_file(const std::string& path, int& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Left untouched on success, so callers test the descriptor, not error.
    if (fd < 0) error = errno;
    return fd;
}

void close_output_file(int fd) { close(fd); }

}  // namespace screen::platform
