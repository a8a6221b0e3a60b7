// A read of a pipe cannot be waited on beside an event (and Wine's pipes
// from the host refuse PeekNamedPipe), so a reader thread of its own reads
// the input with blocking reads and hands the bytes over; the key poll
// waits for them or for wake(). The thread keeps the shared state alive:
// at the end of the run it may still be blocked in its read, and ends with
// the process.
#include "screen/platform/standard_input.h"

#include <windows.h>
#include <io.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace screen::platform {

struct StandardInput::Shared {
    HANDLE input = INVALID_HANDLE_VALUE;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<unsigned char> bytes;
    bool ended = false;
    bool failed = false;
    bool woken = false;
};

struct StandardInput::State {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    bool reading = false;
};

namespace {

void read_until_end(const std::shared_ptr<StandardInput::Shared>& shared) {
    for (;;) {
        unsigned char buffer[256];
        DWORD got = 0;
        const bool read = ReadFile(shared->input, buffer, sizeof buffer, &got, nullptr) != 0;
        const DWORD error = read ? ERROR_SUCCESS : GetLastError();
        std::lock_guard lock(shared->mutex);
        if (read && got > 0) {
            shared->bytes.insert(shared->bytes.end(), buffer, buffer + got);
        } else if (read || error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            shared->ended = true;
        } else {
            shared->failed = true;
        }
        shared->changed.notify_all();
        if (shared->ended || shared->failed) return;
    }
}

}  // namespace

StandardInput::StandardInput(int fd) : state_(std::make_unique<State>()) {
    state_->shared->input = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

StandardInput::~StandardInput() = default;

StandardInput::Read StandardInput::read_byte() {
    Shared& shared = *state_->shared;
    if (!state_->reading) {
        state_->reading = true;
        std::thread(read_until_end, state_->shared).detach();
    }
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] { return shared.woken || !shared.bytes.empty() || shared.ended || shared.failed; });
    if (shared.woken) return {Read::Kind::woken};
    if (!shared.bytes.empty()) {
        const unsigned char byte = shared.bytes.front();
        shared.bytes.pop_front();
        return {Read::Kind::byte, byte};
    }
    if (shared.failed) return {Read::Kind::failed, 0, EIO};
    return {Read::Kind::end};
}

void StandardInput::wake() {
    Shared& shared = *state_->shared;
    std::lock_guard lock(shared.mutex);
    shared.woken = true;
    shared.changed.notify_all();
}

}  // namespace screen::platform
