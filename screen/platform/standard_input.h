// Standard input read a byte at a time by the key poll when it is no console
// (a file or a pipe), in a wait that another thread can end.
#pragma once

#include <memory>

namespace screen::platform {

class StandardInput {
public:
    // Throws std::system_error when the wake-up cannot be made.
    explicit StandardInput(int fd);
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    struct Read {
        enum class Kind { byte, end, woken, failed };
        Kind kind;
        unsigned char byte = 0;
        int error = 0;  // the errno value when failed
    };
    // Waits for the next byte, the end of the input, or wake().
    Read read_byte();
    // Ends the read in progress and every later one with woken. Safe on any
    // thread.
    void wake();

    struct Shared;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace screen::platform
