// The three programs' own frames with every real operation computed by the
// x87 unit and by the software format side by side: no operation of theirs
// may differ, and the sine and cosine arguments they pass are checked
// against MPFR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "dravento/star_swarm.h"
#include "orbelune/rotating_palette.h"
#include "quellmar/pillar_renderer.h"
#include "vga_demos/random_source.h"
#include "screen/numeric/sine_estimate.h"
#include "vga_demos/screen.h"
#include "screen/testing/dual_extended.h"
#include "screen/testing/fake_clock.h"
#include "screen/testing/sine_error.h"

namespace {

using screen::testing::dual_log;
using screen::testing::DualOperation;
namespace sine_estimate = screen::sine_estimate;

// Indexed by the value of a DualOperation in the loop up to DualOperation::count below, so the
// names must stay in the enumeration's order and match it in number.
constexpr const char* operation_names[] = {"+", "-", "*", "/", "comparison", "whole number", "store",
                                           "conversion", "sine", "cosine"};

// Text and phases advance before the drawing, so the first picture is already one step on.
// in_process_pictures in the quellmar run test uses the same order.
void run_quellmar(int frames) {
    screen::testing::FakeClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    quellmar::PillarRenderer pillar;
    screen.set_mode(screen::ScreenMode::Mode13);
    pillar.load_ramps(screen);
    for (int i = 0; i < frames; ++i) {
        pillar.scroller().advance_frame();
        pillar.advance_phases();
        pillar.draw_frame(screen);
    }
}

void run_dravento(int frames) {
    screen::testing::FakeClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    screen::RandomSource source;
    dravento::StarSwarm swarm;
    swarm.scatter_stars(source);
    screen.set_mode(screen::ScreenMode::Mode11);
    for (int i = 0; i < frames; ++i) swarm.step_frame(screen);
}

// A pass polls for the retrace, so on a clock that stood still, as in the two runs above, the
// first pass would wait forever. The pattern is drawn once, since the passes change only the
// palette.
void run_orbelune(int passes) {
    // Each read of the status port moves time on, as a busy loop does.
    screen::testing::FakeClock clock(100'000);
    screen::Screen screen(clock, screen::ConsoleSettings{});
    screen.set_mode(screen::ScreenMode::Mode13);
    orbelune::fill_pattern(screen);
    orbelune::RotatingPalette palette;
    for (int i = 0; i < passes; ++i) palette.palette_pass(screen);
}

// Over the distinct arguments (the programs repeat many): the largest error,
// and how many of them the first evaluation's error bound leaves to a more
// precise one.
struct SineSummary {
    double largest_error_ulp = 0;
    std::size_t distinct = 0, second_evaluations = 0;
};

// Takes the arguments by value because it sorts and shortens them; the caller still prints the
// full number of calls from the log.
SineSummary summarize(std::vector<screen::ExtendedBits> arguments, bool cosine) {
    // Orders bit patterns, not numeric values. That is enough here: std::unique drops only
    // neighbouring duplicates, so equal patterns just have to end up side by side.
    const auto order = [](const screen::ExtendedBits& a, const screen::ExtendedBits& b) {
        return a.sign_exponent != b.sign_exponent ? a.sign_exponent < b.sign_exponent : a.significand < b.significand;
    };
    std::sort(arguments.begin(), arguments.end(), order);
    arguments.erase(std::unique(arguments.begin(), arguments.end()), arguments.end());
    SineSummary summary;
    summary.distinct = arguments.size();
    for (const screen::ExtendedBits& argument : arguments) {
        const screen::SoftExtended x(argument);
        const screen::SoftExtended result = cosine ? x.cosine() : x.sine();
        summary.largest_error_ulp =
            std::max(summary.largest_error_ulp, screen::testing::function_error_ulp(argument, result.bits(), cosine));
        // 16383 is the exponent bias of the extended format, so only arguments of magnitude 2^-40
        // or more are counted. Smaller ones, zero included, stop at the first condition and never
        // reach the estimate, but their error is still measured above.
        if (x.biased_exponent() >= 16383 - 40 &&
            !sine_estimate::decides_rounding(sine_estimate::estimate<sine_estimate::first_words>(x, cosine))) {
            ++summary.second_evaluations;
        }
    }
    return summary;
}

class RealFormatStream : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFormatStream, SoftwareFormatMatchesTheX87UnitOnEveryOperation) {
    // The log is shared by the whole process, so without this reset one program's counts and
    // arguments would carry over into the next program's test.
    dual_log() = {};
    // A std::string makes the comparisons below compare text; on the const char* parameter, ==
    // would compare addresses.
    const std::string program = GetParam();
    if (program == "quellmar") run_quellmar(3817);
    if (program == "dravento") run_dravento(600);
    if (program == "orbelune") run_orbelune(300);
    const auto& log = dual_log();
    for (int i = 0; i < static_cast<int>(DualOperation::count); ++i) {
        // An operation the program never performs is neither printed nor checked.
        if (log.checked[i] == 0) continue;
        std::printf("%s %-12s %12llu checked, %llu differ\n", program.c_str(), operation_names[i],
                    static_cast<unsigned long long>(log.checked[i]), static_cast<unsigned long long>(log.differing[i]));
        EXPECT_EQ(log.differing[i], 0U) << operation_names[i];
    }
    if (!log.sine_arguments.empty() || !log.cosine_arguments.empty()) {
        const SineSummary sine = summarize(log.sine_arguments, false);
        const SineSummary cosine = summarize(log.cosine_arguments, true);
        std::printf("%s sine: largest error %.6f ulp over %zu calls, %zu distinct, %zu evaluated twice; cosine: %.6f ulp "
                    "over %zu, %zu distinct, %zu evaluated twice\n",
                    program.c_str(), sine.largest_error_ulp, log.sine_arguments.size(), sine.distinct,
                    sine.second_evaluations, cosine.largest_error_ulp, log.cosine_arguments.size(), cosine.distinct,
                    cosine.second_evaluations);
        // A correctly rounded result lies at most half a unit in the last place from the exact
        // value. A function that was never called has an empty list and contributes an error of 0.
        EXPECT_LE(std::max(sine.largest_error_ulp, cosine.largest_error_ulp), 0.5);
    }
    // With an empty log the loop above would skip every operation and the test would pass without
    // comparing anything, so at least one store or whole number must have been checked.
    EXPECT_GT(log.checked[static_cast<int>(DualOperation::store)] + log.checked[static_cast<int>(DualOperation::whole)], 0U);
}

// Each name must equal one of the strings compared in the test body; any other would run no
// program, leave the log empty and fail the last check.
INSTANTIATE_TEST_SUITE_P(Programs, RealFormatStream, ::testing::Values("quellmar", "dravento", "orbelune"));

}  // namespace
