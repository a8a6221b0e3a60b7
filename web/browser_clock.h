// The clock of the browser build: the page's high-resolution time for the
// refresh timeline, and sleeps that hand control back to the browser, so
// that its input, timers and animation frames run while the program waits.
#pragma once

#include <functional>

#include "vga_demos/clock.h"

namespace web {

class BrowserClock final : public screen::Clock {
public:
    std::int64_t now_ns() override;
    // Browser timers have millisecond steps and may fire late; a late wake
    // still counts the retrace intervals it slept through (see Screen).
    void sleep_until_ns(std::int64_t deadline_ns) override;
    // An unpaced program gives the page a moment every tenth of a second, so
    // that it stays responsive and shows a picture now and then.
    void unpaced_frame() override;

    // Called each time before control goes back to the browser.
    void set_before_yield(std::function<void()> hook) { before_yield_ = std::move(hook); }

private:
    void yield_ms(unsigned milliseconds);

    std::int64_t last_yield_ns_ = 0;
    std::function<void()> before_yield_;
};

}  // namespace web
