// A read of a pipe cannot be waited on beside an event (and Wine's pipes
// from the host refuse PeekNamedPipe), so a reader thread of its own reads
// the input with blocking reads and hands the bytes over; the key poll
// waits for them or for wake(). It reads one byte at a time, and only when
// the poll asks for one, so that what the program does not take stays in
// the input for whoever reads it next. The thread keeps the shared state
// alive: at the end of the run it may still be blocked in its read, and
// ends with the process.
#include "screen/platform/standard_input.h"

#include <windows.h>
#include <io.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace screen::platform {

struct StandardInput::Shared {
    HANDLE input = INVALID_HANDLE_VALUE;
    std::mutex mutex;
    std::condition_variable changed;
    bool wanted = false;  // the poll waits for a byte not yet read
    std::optional<unsigned char> byte;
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
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->wanted; });
        }
        unsigned char byte = 0;
        DWORD got = 0;
        const bool read = ReadFile(shared->input, &byte, 1, &got, nullptr) != 0;
        const DWORD error = read ? ERROR_SUCCESS : GetLastError();
        std::lock_guard lock(shared->mutex);
        shared->wanted = false;
        if (read && got == 1) {
            shared->byte = byte;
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
    if (!shared.byte && !shared.ended && !shared.failed && !shared.woken) {
        shared.wanted = true;
        shared.changed.notify_all();
    }
    shared.changed.wait(lock, [&] { return shared.woken || shared.byte || shared.ended || shared.failed; });
    if (shared.woken) return {Read::Kind::woken};
    if (const std::optional<unsigned char> byte = std::exchange(shared.byte, std::nullopt)) {
        return {Read::Kind::byte, *byte};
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
