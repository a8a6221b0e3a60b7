// Where a quellmar frame's time goes, unpaced: the whole frame, the glyph
// scroll, the rows' set-up with their sine and cosine, the pixel loops; and
// the frame against the floor no implementation of it can go below: its
// 400 extended sine and cosine calls, two extended divisions per column
// pixel and its pixel stores.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "quellmar/pillar_renderer.h"
#include "vga_demos/real.h"
#include "vga_demos/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame a little past the first glyphs' arrival in the column, so that
// both ramps are drawn.
constexpr int warm_up_frames = 400;

// What the floor does per frame: the rows' sine and cosine calls, the column
// pixels' two divisions each, and the row pixel stores.
constexpr int floor_rows = 200;
constexpr int floor_divided_pixels = 6200;
constexpr int floor_stores = 7620;

struct Bench {
    screen::SteadyClock clock;
    screen::Screen screen{clock, screen::ConsoleSettings{}};
    quellmar::PillarRenderer pillar;

    Bench() {
        screen.set_mode(screen::ScreenMode::Mode13);
        pillar.load_ramps(screen);
        for (int i = 0; i < warm_up_frames; ++i) frame();
    }
    void frame() {
        pillar.scroller().advance_frame();
        pillar.advance_phases();
        pillar.draw_frame(screen);
    }
};

// Keeps the floor's operands out of the compiler's reach, as the frame's are.
// (Through a volatile: GCC 12 drops the value put through DoNotOptimize's
// read-write constraint here.)
screen::Real opaque(double value) {
    const volatile double hidden = value;
    return screen::Real(hidden);
}

void run_floor(screen::Screen& screen, screen::Real phase) {
    using screen::Real;
    const Real step = opaque(0.0314159);
    for (std::int16_t y = 0; y < floor_rows; ++y) {
        const Real t = phase + step * Real(y);
        benchmark::DoNotOptimize(screen::sine(t));
        benchmark::DoNotOptimize(y % 2 == 0 ? screen::sine(t + Real(0.5)) : screen::cosine(t + Real(0.5)));
    }
    const Real w = opaque(13.37);
    const Real rest = opaque(32.0) - w;
    for (int i = 0; i < floor_divided_pixels; ++i) {
        const Real m(i & 31);
        benchmark::DoNotOptimize((m * Real(32)) / w);
        benchmark::DoNotOptimize((m - w) / rest);
    }
    // 38 stores a row, one more in the first 20 rows: 7,620 in all.
    for (std::int16_t y = 0; y < floor_rows; ++y) {
        const std::int16_t last_x = y < floor_stores % floor_rows ? 173 : 172;
        for (std::int16_t x = 135; x <= last_x; ++x) screen.set_pixel(x, y, x);
    }
}

void BM_Frame(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) bench.frame();
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame);

void BM_GlyphScroll(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) bench.pillar.scroller().advance_frame();
}
BENCHMARK(BM_GlyphScroll);

// The 200 rows without their pixel stores: set-up and pixel loops.
void BM_PlanRows(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        for (std::int16_t y = 0; y < 200; ++y) benchmark::DoNotOptimize(bench.pillar.plan_row(y));
    }
}
BENCHMARK(BM_PlanRows);

// The rows' set-up alone: the wobble's sine and the width's sine or cosine,
// with the face index between them, as each row computes them.
void BM_RowSetUp(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        for (std::int16_t y = 0; y < 200; ++y) {
            benchmark::DoNotOptimize(bench.pillar.shape_row(y));
        }
    }
}
BENCHMARK(BM_RowSetUp);

// The frame and the floor, interleaved in the same run so that the machine's
// state changes both alike; floor_ratio is a frame's time over the floor's.
void BM_FrameOverFloor(benchmark::State& state) {
    Bench bench;
    Clock::duration frame_time{}, floor_time{};
    double phase = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        bench.frame();
        const Clock::time_point between = Clock::now();
        run_floor(bench.screen, screen::Real(phase));
        frame_time += between - start;
        floor_time += Clock::now() - between;
        phase = phase + 0.1 > 3.1 ? 0 : phase + 0.1;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["frame_us"] = std::chrono::duration<double, std::micro>(frame_time).count() / frames;
    state.counters["floor_us"] = std::chrono::duration<double, std::micro>(floor_time).count() / frames;
    state.counters["floor_ratio"] =
        std::chrono::duration<double>(frame_time).count() / std::chrono::duration<double>(floor_time).count();
}
BENCHMARK(BM_FrameOverFloor);

}  // namespace

BENCHMARK_MAIN();
