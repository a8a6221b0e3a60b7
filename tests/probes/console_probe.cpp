// Starts a program in this process's console, ends it in the way the first
// argument names once it has taken the console, and says whether the
// console's input mode, output mode and output code page are as they were:
//
//   console_probe ENDING PROGRAM [ARGUMENT...]
//
// ENDING is ctrl-c or ctrl-break (the console control event), key (keys
// typed into the console until the program ends), or wait (the program ends
// by itself: an error stop, a crash). Prints the modes before and after and
// the program's exit status; exits with 0 when the console was given back,
// 1 when it was not, 2 when the program could not be run as asked.
//
//   console_probe detached PROGRAM [ARGUMENT...]
//
// runs the program with no console and no standard handles and prints its
// exit status.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct ConsoleState {
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    UINT output_code_page = 0;
    bool operator==(const ConsoleState&) const = default;
};

ConsoleState read_state(HANDLE input, HANDLE output) {
    ConsoleState state;
    GetConsoleMode(input, &state.input_mode);
    GetConsoleMode(output, &state.output_mode);
    state.output_code_page = GetConsoleOutputCP();
    return state;
}

void print_state(const char* label, const ConsoleState& state) {
    std::printf("%s: input mode 0x%lx, output mode 0x%lx, code page %u\n", label, state.input_mode, state.output_mode,
                state.output_code_page);
}

// The events go to every process of the console, this one too.
BOOL WINAPI ignore_event(DWORD) { return TRUE; }

// The command line of the arguments from the second on, each quoted.
std::wstring command_line(int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 2; i < argc; ++i) {
        if (!line.empty()) line += L' ';
        line += L'"';
        line += argv[i];
        line += L'"';
    }
    return line;
}

void type_key(HANDLE input) {
    INPUT_RECORD records[2]{};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        key.bKeyDown = i == 0;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = 'X';
        key.wVirtualScanCode = 0x2D;
        key.uChar.UnicodeChar = L'x';
    }
    DWORD written = 0;
    WriteConsoleInputW(input, records, 2, &written);
}

// Runs the program with no console and no standard handles at all, as a
// program started detached is, and prints its exit status.
int run_detached(int argc, wchar_t** argv) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process{};
    std::wstring line = command_line(argc, argv);
    if (CreateProcessW(argv[2], line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                       &process) == 0) {
        std::fprintf(stderr, "cannot start the program (error %lu)\n", GetLastError());
        return 2;
    }
    if (WaitForSingleObject(process.hProcess, 60'000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        std::fprintf(stderr, "the program did not end\n");
        return 2;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("status %lu\n", status);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: console_probe ctrl-c|ctrl-break|key|wait|detached PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const std::wstring ending = argv[1];
    if (ending == L"detached") return run_detached(argc, argv);
    // A console of its own where this process was started without one.
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &mode) == 0) {
        FreeConsole();
        if (AllocConsole() == 0) {
            std::fprintf(stderr, "no console to run in (error %lu)\n", GetLastError());
            return 2;
        }
        input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    }
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetConsoleCtrlHandler(ignore_event, TRUE);
    const ConsoleState before = read_state(input, output);
    print_state("before", before);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    std::wstring line = command_line(argc, argv);
    if (CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
        std::fprintf(stderr, "cannot start the program (error %lu)\n", GetLastError());
        return 2;
    }
    // Taken once the program has put the console into its own modes.
    bool taken = false;
    for (int tries = 0; tries < 600 && !taken; ++tries) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
        taken = !(read_state(input, output) == before);
    }
    if (taken) {
        // Its first frames shown and its keyboard read from then on.
        Sleep(500);
        if (ending == L"ctrl-c") GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        if (ending == L"ctrl-break") GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    }
    // A key now and then: a prompt after the first one waits for another.
    bool ended = false;
    for (int tries = 0; tries < 120 && !ended; ++tries) {
        if (taken && ending == L"key") type_key(input);
        ended = WaitForSingleObject(process.hProcess, 500) == WAIT_OBJECT_0;
    }
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        std::fprintf(stderr, "the program did not end\n");
        return 2;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    const ConsoleState after = read_state(input, output);
    print_state("after", after);
    std::printf("status %lu, the console %s taken\n", status, taken ? "was" : "was never");
    if (!taken) return 2;
    return after == before ? 0 : 1;
}
