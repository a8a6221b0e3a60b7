// Logoff and shutdown reach a process that loaded USER32 only as window
// messages, and only its top-level windows get them: a message-only window
// does not, and the picture's window exists only in a graphics mode. So a
// hidden top-level window of its own, on a thread that does nothing but
// take its messages, hears them for every output and at every moment.
#include <windows.h>

#include <thread>

#include "screen/platform/windows/host_requests.h"

namespace screen::platform {
namespace {

constexpr int termination_signal = 15;
constexpr const wchar_t* window_class = L"ScreenSessionEnd";

LRESULT CALLBACK on_session_message(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    switch (message) {
        // Nothing is left unsaved: the session may end.
        case WM_QUERYENDSESSION: return TRUE;
        case WM_ENDSESSION:
            // FALSE: another program refused, and the session goes on.
            if (w_param == FALSE) return 0;
            request_end(termination_signal);
            // The session ends the process once every window of it has
            // returned from this message; the main thread ends it first,
            // with the display given back.
            Sleep(INFINITE);
            return 0;
        // What taskkill without /f sends: a request to terminate.
        case WM_CLOSE: request_end(termination_signal); return 0;
        default: return DefWindowProcW(window, message, w_param, l_param);
    }
}

void take_session_messages() {
    WNDCLASSW description{};
    description.lpfnWndProc = on_session_message;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = window_class;
    if (RegisterClassW(&description) == 0) return;
    // Never shown, and no message-only window (HWND_MESSAGE), which the
    // session's end would pass by.
    if (CreateWindowExW(0, window_class, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, description.hInstance,
                        nullptr) == nullptr) {
        return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

}  // namespace

void watch_session_end() { std::thread(take_session_messages).detach(); }

}  // namespace screen::platform
