/*
 * Passes both clock calls straight to the platform layer, keeping no state here.
 */
#include "vga_demos/clock.h"

#include "screen/platform/platform.h"

namespace screen {

std::int64_t SteadyClock::now_ns() { return platform::monotonic_now_ns(); }

void SteadyClock::sleep_until_ns(std::int64_t deadline_ns) { platform::sleep_until_ns(deadline_ns); }

}  // namespace screen
