// A clock for tests: time stands still unless a test moves it, a sleep jumps
// to its deadline, and each reading may advance time by a fixed step, as a
// busy loop's reads do on a real machine.
#pragma once

#include <cstdint>

#include "vga_demos/clock.h"

namespace screen::testing {

class FakeClock final : public Clock {
public:
    explicit FakeClock(std::int64_t step_per_read_ns = 0) : step_per_read_ns_(step_per_read_ns) {}

    std::int64_t now_ns() override {
        const std::int64_t now = now_ns_;
        now_ns_ += step_per_read_ns_;
        return now;
    }
    void sleep_until_ns(std::int64_t deadline_ns) override {
        ++sleeps_;
        if (deadline_ns > now_ns_) now_ns_ = deadline_ns;
    }

    void unpaced_frame() override { ++unpaced_frames_; }

    void set_ns(std::int64_t now_ns) { now_ns_ = now_ns; }
    void advance_ns(std::int64_t step_ns) { now_ns_ += step_ns; }
    std::int64_t peek_ns() const { return now_ns_; }
    int sleeps() const { return sleeps_; }
    int unpaced_frames() const { return unpaced_frames_; }

private:
    std::int64_t now_ns_ = 0;
    std::int64_t step_per_read_ns_;
    int sleeps_ = 0;
    int unpaced_frames_ = 0;
};

}  // namespace screen::testing
