// Windows: the C runtime's descriptors for the standard streams, handles for
// everything that waits. Waits use high-resolution waitable timers, since
// Sleep and the waits' own time-outs advance in steps of the system tick
// (15.6 ms unless raised).
#include "screen/platform/platform.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <timeapi.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

#include "screen/platform/terminal.h"
#include "screen/platform/windows/host_requests.h"
#include "screen/platform/windows/wide_text.h"

namespace screen::platform {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

HANDLE main_wake_event = nullptr;
std::atomic<int> requested_end{0};

// A waitable timer of this thread's own: high resolution where the system
// has it, else an ordinary one with the system tick raised to 1 ms while
// the thread lives. Closed as the thread ends, by a fiber-local slot's
// callback: a thread_local with a destructor would do it too, but the C++
// runtime's thread exits then leave handles of their own behind.
struct ThreadTimer {
    HANDLE handle = nullptr;
    bool raised_period = false;
};

void WINAPI release_thread_timer(void* value) {
    const auto* timer = static_cast<ThreadTimer*>(value);
    if (timer == nullptr) return;
    if (timer->handle != nullptr) CloseHandle(timer->handle);
    if (timer->raised_period) timeEndPeriod(1);
    delete timer;
}

// nullptr without one (Sleep waits instead).
HANDLE thread_timer() {
    static const DWORD slot = FlsAlloc(release_thread_timer);
    if (slot == FLS_OUT_OF_INDEXES) return nullptr;
    auto* timer = static_cast<ThreadTimer*>(FlsGetValue(slot));
    if (timer == nullptr) {
        timer = new ThreadTimer;
        timer->handle =
            CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (timer->handle == nullptr) {
            timer->raised_period = timeBeginPeriod(1) == TIMERR_NOERROR;
            timer->handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
        FlsSetValue(slot, timer);
    }
    return timer->handle;
}

// Arms the thread's timer to fire after the given time; false without one.
bool arm_timer(HANDLE timer, std::int64_t wait_ns) {
    LARGE_INTEGER due{};
    due.QuadPart = -((wait_ns + 99) / 100);  // relative, in units of 100 ns
    if (due.QuadPart == 0) due.QuadPart = -1;
    return timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0;
}

// The console's control events as the POSIX signals they stand for: an
// interrupt from the keyboard, the console closed (the terminal hung up),
// the session ending (a request to terminate).
BOOL WINAPI on_console_control(DWORD event) {
    int signal_number = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: signal_number = 2; break;
        case CTRL_CLOSE_EVENT: signal_number = 1; break;
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: signal_number = 15; break;
        default: return FALSE;
    }
    request_end(signal_number);
    // The system ends the process when this returns from the last three;
    // the main thread ends it first, with the display given back.
    if (signal_number != 2) Sleep(INFINITE);
    return TRUE;
}

// Whether a standard stream is missing: a start with none (detached, or
// from the desktop) or one the parent left closed has no handle at all (the
// C runtime then says -2). A folder is no stream either: Wine's loader
// opens its working folder in place of a standard stream that the Unix
// parent closed.
bool stream_missing(int fd) {
    const intptr_t handle = _get_osfhandle(fd);
    if (handle == -1 || handle == -2 || handle == 0) return true;
    // Wine answers this call for a folder, not GetFileInformationByHandle.
    FILE_BASIC_INFO information{};
    return GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_DISK &&
           GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(handle), FileBasicInfo, &information,
                                        sizeof information) != 0 &&
           (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void request_end(int signal_number) {
    // A second request is one not to wait for the first any longer.
    if (int first = 0; !requested_end.compare_exchange_strong(first, signal_number)) {
        give_back_terminal(0);
        end_by_signal(signal_number);
    }
    wake_main();
}

void prepare_standard_streams() {
    constexpr DWORD standard_handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        if (!stream_missing(fd)) continue;
        const bool input = fd == 0;
        const HANDLE null_device = CreateFileW(L"NUL", input ? GENERIC_READ : GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (null_device == INVALID_HANDLE_VALUE) continue;
        const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(null_device), input ? _O_RDONLY : _O_WRONLY);
        if (opened < 0) {
            CloseHandle(null_device);
            continue;
        }
        if (opened != fd) {
            _dup2(opened, fd);
            _close(opened);
        }
        SetStdHandle(standard_handles[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    }
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
}

StreamKind stream_kind(int fd) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return StreamKind::other;
    if (GetFileType(handle) != FILE_TYPE_CHAR) return StreamKind::other;
    // The null device is a character device too, but no console.
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0 ? StreamKind::console : StreamKind::null_device;
}

// Every interactive session has a desktop; where a window cannot be made
// after all, the next output is tried.
bool display_available() { return true; }

void write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        const int written = _write(fd, bytes.data() + done, static_cast<unsigned>(chunk));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void write_text(int fd, std::string_view text) {
    if (stream_kind(fd) != StreamKind::console) {
        write_all(fd, text);
        return;
    }
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const std::wstring wide = wide_text(std::string(text));
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 1 << 14));
        if (WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) == 0 || written == 0) return;
        done += written;
    }
}

// Every value read is kept, each once: they are few and read at start-up.
const char* environment_value(const char* name) {
    static std::mutex mutex;
    static std::set<std::string> values;
    const std::wstring wide_name = wide_text(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);
    }
    std::lock_guard lock(mutex);
    return values.insert(narrow_text(value)).first->c_str();
}

std::int64_t monotonic_now_ns() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER ticks_per_second{};
        QueryPerformanceFrequency(&ticks_per_second);
        return static_cast<std::int64_t>(ticks_per_second.QuadPart);
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const std::int64_t ticks = counter.QuadPart;
    return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

void sleep_until_ns(std::int64_t deadline_ns) {
    const HANDLE timer = thread_timer();
    for (std::int64_t now = monotonic_now_ns(); now < deadline_ns; now = monotonic_now_ns()) {
        if (!arm_timer(timer, deadline_ns - now)) {
            Sleep(static_cast<DWORD>((deadline_ns - now + 999'999) / 1'000'000));
            continue;
        }
        WaitForSingleObject(timer, INFINITE);
    }
}

void prepare_waiting_thread() { thread_timer(); }

bool open_main_wake(std::string& reason) {
    main_wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (main_wake_event != nullptr) return true;
    reason = "cannot create the wake-up event";
    return false;
}

void wake_main() { SetEvent(main_wake_event); }

MainWake wait_main(int input_fd, int output_fd, int timeout_ms) {
    HANDLE handles[3] = {main_wake_event};
    DWORD count = 1;
    if (input_fd >= 0) {
        if (const HANDLE input = reinterpret_cast<HANDLE>(_get_osfhandle(input_fd)); input != INVALID_HANDLE_VALUE) {
            handles[count++] = input;
        }
    }
    DWORD wait_ms = INFINITE;
    if (timeout_ms >= 0) {
        const HANDLE timer = thread_timer();
        if (arm_timer(timer, static_cast<std::int64_t>(timeout_ms) * 1'000'000)) {
            handles[count++] = timer;
        } else {
            wait_ms = static_cast<DWORD>(timeout_ms);
        }
    }
    // Writes to the console block instead of being refused: there is always
    // room.
    MainWake result;
    result.output_writable = output_fd >= 0;
    if (!result.output_writable) WaitForMultipleObjects(count, handles, FALSE, wait_ms);
    return result;
}

// The console's control events and the session's end stand for SIGINT,
// SIGTERM and SIGHUP alone, and there is no job control.
void install_host_signal_handlers() {
    SetConsoleCtrlHandler(on_console_control, TRUE);
    watch_session_end();
}

int end_signal() { return requested_end.load(); }

void end_by_signal(int signal_number) { exit_now(128 + signal_number); }

JobControl take_job_control() { return {}; }

void stop_process(int) {}

std::thread start_thread_without_host_signals(std::function<void()> work) { return std::thread(std::move(work)); }

// The C runtime's _exit ends through ExitProcess, which under Wine leaves
// its server before the process is gone; a process slow to go from there
// (its threads waiting on a lock, on a loaded machine) is killed by the
// server and ends with SIGKILL's status instead. Terminating the process
// fixes the status first. The console gets back what the terminal output
// and the keyboard took, since no destructor runs.
void exit_now(int status) {
    give_back_terminal(0);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    _exit(status);
}

bool remove_file(const std::string& path) { return DeleteFileW(wide_text(path).c_str()) != 0; }

std::uint32_t image_offset(const void* address) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(address), &module) != 0) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                          reinterpret_cast<std::uintptr_t>(module));
    }
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace screen::platform
