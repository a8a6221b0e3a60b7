// A pipe cannot be waited on beside an event, so a pipe's bytes are looked
// for between short waits on the wake-up event; a file or the null device
// is read directly, since its read never blocks.
#include "screen/platform/standard_input.h"

#include <windows.h>
#include <io.h>

#include <system_error>

namespace screen::platform {

struct StandardInput::State {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE woken = nullptr;  // manual reset: once set, every read sees it
};

StandardInput::StandardInput(int fd) : state_(std::make_unique<State>()) {
    state_->input = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    state_->woken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state_->woken == nullptr) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot create the key poll's wake-up event");
    }
}

StandardInput::~StandardInput() { CloseHandle(state_->woken); }

StandardInput::Read StandardInput::read_byte() {
    const bool is_pipe = GetFileType(state_->input) == FILE_TYPE_PIPE;
    for (;;) {
        if (WaitForSingleObject(state_->woken, 0) == WAIT_OBJECT_0) return {Read::Kind::woken};
        if (is_pipe) {
            DWORD available = 0;
            if (PeekNamedPipe(state_->input, nullptr, 0, nullptr, &available, nullptr) == 0) {
                const DWORD error = GetLastError();
                if (error == ERROR_BROKEN_PIPE) return {Read::Kind::end};
                return {Read::Kind::failed, 0, EIO};
            }
            if (available == 0) {
                WaitForSingleObject(state_->woken, 2);
                continue;
            }
        }
        unsigned char byte = 0;
        DWORD got = 0;
        if (ReadFile(state_->input, &byte, 1, &got, nullptr) == 0) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {Read::Kind::end};
            return {Read::Kind::failed, 0, EIO};
        }
        if (got == 1) return {Read::Kind::byte, byte};
        return {Read::Kind::end};
    }
}

void StandardInput::wake() { SetEvent(state_->woken); }

}  // namespace screen::platform
