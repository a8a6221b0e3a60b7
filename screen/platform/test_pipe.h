// A pipe for tests that feed standard input or read what was written, on
// POSIX systems and on Windows alike.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <string>
#include <string_view>

namespace screen::testing {

class TestPipe {
public:
    TestPipe() {
#ifdef _WIN32
        ok_ = _pipe(fds_, 65536, _O_BINARY) == 0;
#else
        ok_ = pipe(fds_) == 0;
#endif
    }
    ~TestPipe() {
        close_read_end();
        close_write_end();
    }
    TestPipe(const TestPipe&) = delete;
    TestPipe& operator=(const TestPipe&) = delete;

    bool ok() const { return ok_; }
    int read_fd() const { return fds_[0]; }
    int write_fd() const { return fds_[1]; }
    bool write(std::string_view bytes) {
#ifdef _WIN32
        return _write(fds_[1], bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
#else
        return ::write(fds_[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
#endif
    }
    // Everything written, once the write end is closed.
    std::string read_all() {
        close_write_end();
        std::string out;
        char buffer[256];
#ifdef _WIN32
        for (int got; (got = _read(fds_[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
#else
        for (ssize_t got; (got = ::read(fds_[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
#endif
        return out;
    }
    void close_write_end() { close_fd(fds_[1]); }
    void close_read_end() { close_fd(fds_[0]); }

private:
    static void close_fd(int& fd) {
        if (fd < 0) return;
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
        fd = -1;
    }

    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

// A descriptor whose reads fail: a directory on POSIX systems, a pipe's
// write end on Windows. Closed by close_unreadable.
inline int open_unreadable() {
#ifdef _WIN32
    int fds[2];
    if (_pipe(fds, 4096, _O_BINARY) != 0) return -1;
    _close(fds[0]);
    return fds[1];
#else
    return open("/", O_RDONLY | O_DIRECTORY);
#endif
}

inline void close_unreadable(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

}  // namespace screen::testing
