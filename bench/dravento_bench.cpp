// dravento's frame cost: whole frames unpaced, single circles inside and at
// the edge of the screen, and a frame against the bare stores of the same
// points, which bounds what the circle drawing can save.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "dravento/star_swarm.h"
#include "vga_demos/draw_circle.h"
#include "vga_demos/random_source.h"
#include "vga_demos/screen.h"

namespace {

struct Plot {
    std::int16_t x, y, colour;
};

// The points one frame of the swarm stores, in order, found by repeating its
// circle calls with the midpoint outline (mode 11 needs no aspect scaling)
// and dropping the points off the screen.
std::vector<Plot> frame_points(const dravento::StarSwarm& swarm) {
    std::vector<Plot> plots;
    const auto outline = [&](int cx, int cy, int r, std::int16_t colour) {
        const auto plot = [&](int px, int py) {
            if (px >= 0 && px <= 639 && py >= 0 && py <= 479) {
                plots.push_back({static_cast<std::int16_t>(px), static_cast<std::int16_t>(py), colour});
            }
        };
        int x = 0, y = r, d = 1 - r;
        for (;;) {
            plot(cx + y, cy - x), plot(cx - x, cy - y), plot(cx - y, cy + x), plot(cx + x, cy + y);
            plot(cx + x, cy - y), plot(cx - y, cy - x), plot(cx - x, cy + y), plot(cx + y, cy + x);
            if (x >= y) break;
            if (d >= 0) d -= 2 * y-- - 2;
            d += 2 * x++ + 3;
        }
    };
    for (int i = 0; i < dravento::star_count; ++i) {
        const dravento::Star& star = swarm.stars()[i];
        const dravento::StarImage& image = swarm.images()[i];
        const std::int16_t z = star.z < 1 ? dravento::far_depth : static_cast<std::int16_t>(star.z - 1);
        const dravento::ScreenPosition p = dravento::project_star(star.x, star.y, z);
        for (int j = 0; j <= image.radius; ++j) {
            outline(image.screen_x, image.screen_y, j, 0);
            if (z != dravento::far_depth) outline(static_cast<int>(p.x), static_cast<int>(p.y), j, 1);
        }
    }
    return plots;
}

class SwarmBench {
public:
    SwarmBench() {
        screen::RandomSource source;
        swarm.scatter_stars(source);
        screen.set_mode(screen::ScreenMode::Mode11);
    }
    screen::SteadyClock clock;
    screen::Screen screen{clock, screen::ConsoleSettings{}};
    dravento::StarSwarm swarm;
};

void BM_UnpacedFrame(benchmark::State& state) {
    SwarmBench bench;
    for (auto _ : state) bench.swarm.step_frame(bench.screen);
    state.SetItemsProcessed(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnpacedFrame);

// Each iteration times one frame, then the bare stores of the points that
// frame plotted; the ratio is frame time over store time.
void BM_FrameAgainstBareStores(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    SwarmBench bench;
    screen::SteadyClock clock;
    screen::Screen plain(clock, screen::ConsoleSettings{});
    plain.set_mode(screen::ScreenMode::Mode11);
    std::chrono::nanoseconds frame_ns{0}, stores_ns{0};
    std::size_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Plot> plots = frame_points(bench.swarm);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        bench.swarm.step_frame(bench.screen);
        const Clock::time_point drawn = Clock::now();
        for (const Plot& p : plots) plain.store_pixel(p.x, p.y, p.colour);
        benchmark::ClobberMemory();
        frame_ns += drawn - start;
        stores_ns += Clock::now() - drawn;
        points += plots.size();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["frame_us"] = static_cast<double>(frame_ns.count()) / n / 1e3;
    state.counters["stores_us"] = static_cast<double>(stores_ns.count()) / n / 1e3;
    state.counters["points"] = static_cast<double>(points) / n;
    state.counters["ratio"] = static_cast<double>(frame_ns.count()) / static_cast<double>(stores_ns.count());
}
BENCHMARK(BM_FrameAgainstBareStores);

// One circle of radius range(0) centred well inside the screen (no point
// tests) or on its right edge (every point tested).
void BM_DrawCircleInside(benchmark::State& state) {
    screen::SteadyClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    screen.set_mode(screen::ScreenMode::Mode11);
    const auto radius = static_cast<float>(state.range(0));
    for (auto _ : state) screen::draw_circle(screen, 320.0F, 240.0F, radius, -1);
}
BENCHMARK(BM_DrawCircleInside)->DenseRange(0, 5);

void BM_DrawCircleAtEdge(benchmark::State& state) {
    screen::SteadyClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    screen.set_mode(screen::ScreenMode::Mode11);
    const auto radius = static_cast<float>(state.range(0));
    for (auto _ : state) screen::draw_circle(screen, 638.0F, 240.0F, radius, -1);
}
BENCHMARK(BM_DrawCircleAtEdge)->DenseRange(0, 5);

}  // namespace

BENCHMARK_MAIN();
