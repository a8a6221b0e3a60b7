#include "web/browser_clock.h"

#include <emscripten.h>

namespace web {
namespace {

constexpr std::int64_t unpaced_yield_period_ns = 100'000'000;

}  // namespace

std::int64_t BrowserClock::now_ns() { return static_cast<std::int64_t>(emscripten_get_now() * 1e6); }

void BrowserClock::sleep_until_ns(std::int64_t deadline_ns) {
    bool slept = false;
    for (std::int64_t remaining_ns = deadline_ns - now_ns(); remaining_ns > 0; remaining_ns = deadline_ns - now_ns()) {
        yield_ms(static_cast<unsigned>((remaining_ns + 999'999) / 1'000'000));
        slept = true;
    }
    // A deadline already past is no wait at all: a program that is always
    // late would otherwise keep the page from ever running.
    if (slept) {
        last_yield_ns_ = now_ns();
    } else {
        unpaced_frame();
    }
}

void BrowserClock::unpaced_frame() {
    const std::int64_t now = now_ns();
    if (now - last_yield_ns_ < unpaced_yield_period_ns) return;
    yield_ms(0);
    last_yield_ns_ = now_ns();
}

void BrowserClock::yield_ms(unsigned milliseconds) {
    if (before_yield_) before_yield_();
    emscripten_sleep(milliseconds);
}

}  // namespace web
