// The bound of an end on a signal, the same on every system: a thread of its
// own ends the process at the deadline, whatever the main thread waits for.
#include <cstdint>
#include <system_error>
#include <thread>

#include "screen/platform/platform.h"
#include "screen/platform/terminal.h"

namespace screen::platform {

void end_by_signal_after(int signal_number, int timeout_ms) {
    const std::int64_t deadline_ns = monotonic_now_ns() + static_cast<std::int64_t>(timeout_ms) * 1'000'000;
    try {
        std::thread([signal_number, deadline_ns] {
            sleep_until_ns(deadline_ns);
            give_back_terminal(0);
            end_by_signal(signal_number);
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread to spare the end is bounded by the waits alone.
    }
}

}  // namespace screen::platform
