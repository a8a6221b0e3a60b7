// The output that shows nothing: for tests, benchmarks and screenshots.
#pragma once

#include "screen/output/output.h"

namespace screen {

class NoneOutput final : public Output {
public:
    void enter_graphics(ScreenMode) override {}
    void leave_graphics() override {}
    void present(const Screen&) override {}
    void pump_input(Screen&) override {}
    bool wants_refresh() const override { return false; }
};

}  // namespace screen
