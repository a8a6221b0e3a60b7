/*
 * Moves virtual time forward to a deadline, calling the listener while the old time still stands.
 */
#include "screen/virtual_clock.h"

namespace screen {

void VirtualClock::sleep_until_ns(std::int64_t deadline_ns) {
    const std::int64_t now = now_ns_.load(std::memory_order_relaxed);
    if (deadline_ns <= now) return;
    if (listener_) listener_(now, deadline_ns);
    now_ns_.store(deadline_ns, std::memory_order_release);
}

}  // namespace screen
