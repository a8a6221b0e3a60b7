// A clock that the program drives: time stands still while the program
// works and jumps, at once, to the moment a wait waits for. A run on it is
// the same in every run and on every machine, and as fast as the drawing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "vga_demos/clock.h"

namespace screen {

class VirtualClock final : public Clock {
public:
    // Called on the waiting thread as time jumps from from_ns to to_ns,
    // before any thread can read the new time: nothing has changed in
    // between, so the state of the moment stands for every instant of it.
    using JumpListener = std::function<void(std::int64_t from_ns, std::int64_t to_ns)>;

    std::int64_t now_ns() override { return now_ns_.load(std::memory_order_acquire); }
    // Moves time to the deadline when it lies ahead; never sleeps.
    void sleep_until_ns(std::int64_t deadline_ns) override;
    // A jump lands exactly on its deadline, so no wait needs to spin.
    std::int64_t spin_margin_ns() const override { return 0; }

    // Set before the run starts: time moves on one thread only, the
    // program's, which is also where the listener runs.
    void set_jump_listener(JumpListener listener) { listener_ = std::move(listener); }

private:
    std::atomic<std::int64_t> now_ns_{0};
    JumpListener listener_;
};

}  // namespace screen
