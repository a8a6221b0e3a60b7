/// \file
/// The time source of the refresh timeline and of every wait: a seam so that
/// tests can drive the display with a fake clock.
#pragma once

#include <cstdint>

#include "vga_demos/config.h"

namespace screen {

/// What the refresh timeline and every wait read the time from. A test or a
/// host with its own notion of time implements it; the program frame uses
/// SteadyClock, or a virtual clock for SCREEN_CLOCK=virtual.
class VGA_DEMOS_API Clock {
public:
    virtual ~Clock() = default;
    /// Monotonic time in nanoseconds.
    virtual std::int64_t now_ns() = 0;
    /// Returns no earlier than the given time (at once when it has passed).
    virtual void sleep_until_ns(std::int64_t deadline_ns) = 0;
    /// How long before a moment that matters a wait should stop sleeping and
    /// spin on reads instead, to make up for a sleep's late wake-up.
    virtual std::int64_t spin_margin_ns() const { return 100'000; }
    /// Called at the key poll of a frame that no wait paces: a host whose
    /// other work runs only while the program waits (a browser page) lets it
    /// run now and then.
    virtual void unpaced_frame() {}
};

/// The host's monotonic clock. Sleeps end within a fraction of a millisecond
/// on a thread prepared for waiting.
class VGA_DEMOS_API SteadyClock final : public Clock {
public:
    std::int64_t now_ns() override;
    void sleep_until_ns(std::int64_t deadline_ns) override;
};

}  // namespace screen
