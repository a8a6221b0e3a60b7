// Setting and clearing the inode flags that chattr sets, for the tests of
// files the file system keeps (immutable, append-only). Linux only.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace screen::platform {

// Sets or clears one of FS_IMMUTABLE_FL and FS_APPEND_FL; 0 or the errno
// value (EOPNOTSUPP, say, on a file system without them).
inline int set_inode_flag(const std::filesystem::path& path, int flag, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int flags = 0;
    int error = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
    if (error == 0) {
        flags = on ? flags | flag : flags & ~flag;
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
    }
    close(fd);
    return error;
}

}  // namespace screen::platform
