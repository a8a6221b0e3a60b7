/*
 * Waits on the input descriptor and on the read end of a private pipe at once, so that another
 * thread can end the wait. read_byte() sleeps in poll on both, and wake() puts a byte into the
 * pipe. Nothing here takes that byte out again, so the pipe stays readable and later reads end as
 * woken too. The destructor closes both ends of the pipe but leaves the input descriptor to the
 * caller.
 */
#include "screen/platform/standard_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace screen::platform {

// A pipe that wake() writes to, polled beside the input.
struct StandardInput::State {
    int fd;
    int wake_pipe[2] = {-1, -1};
};

StandardInput::StandardInput(int fd) : state_(std::make_unique<State>()) {
    state_->fd = fd;
    if (pipe2(state_->wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create the key poll's wake-up pipe");
    }
}

StandardInput::~StandardInput() {
    for (int fd : state_->wake_pipe) close(fd);
}

StandardInput::Read StandardInput::read_byte() {
    for (;;) {
        pollfd fds[2] = {{state_->fd, POLLIN, 0}, {state_->wake_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return {Read::Kind::failed, 0, errno};
        }
        // Looked at before the input, so a wake wins even when a byte is waiting.
        if (fds[1].revents != 0) return {Read::Kind::woken};
        unsigned char byte = 0;
        const ssize_t got = read(state_->fd, &byte, 1);
        if (got == 1) return {Read::Kind::byte, byte};
        if (got == 0) return {Read::Kind::end};
        if (errno != EINTR && errno != EAGAIN) return {Read::Kind::failed, 0, errno};
    }
}

void StandardInput::wake() {
    const char byte = 1;
    // The write end is non-blocking: a full pipe refuses the byte, but is readable already.
    [[maybe_unused]] const ssize_t written = write(state_->wake_pipe[1], &byte, 1);
}

}  // namespace screen::platform
