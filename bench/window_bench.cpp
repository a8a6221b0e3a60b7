// What the window's presenter costs: the CPU time of one present of a
// changed picture (converted, scaled and filtered into a 960 x 720 window),
// the processor's scaling alone, and the time from a pixel write to the end
// of the present that shows it. Runs on $DISPLAY when set (bench/window.sh starts an Xvfb),
// else on SDL's offscreen video driver.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <time.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "screen/scaling/sharp_bilinear.h"
#include "screen/output/window_output.h"
#include "vga_demos/screen.h"

namespace {

std::unique_ptr<screen::WindowOutput> open_window(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string reason;
    std::unique_ptr<screen::WindowOutput> output = screen::WindowOutput::open("window_bench", reason);
    if (!output) state.SkipWithError(reason.c_str());
    return output;
}

// All threads of the process: a renderer may draw on threads of its own.
double process_cpu_s() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void fill_pattern(screen::Screen& screen) {
    const screen::ModeGeometry g = screen::geometry_of(screen.mode());
    for (std::int16_t y = 0; y < g.height; ++y) {
        for (std::int16_t x = 0; x < g.width; ++x) screen.set_pixel(x, y, static_cast<std::int16_t>((x ^ y) & 127));
    }
}

void BM_Present(benchmark::State& state) {
    const auto mode = static_cast<screen::ScreenMode>(state.range(0));
    screen::SteadyClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    std::unique_ptr<screen::WindowOutput> output = open_window(state);
    if (!output) return;
    screen.set_mode(mode);
    fill_pattern(screen);
    output->enter_graphics(mode);
    const double cpu_start_s = process_cpu_s();
    std::uint8_t red = 0;
    for (auto _ : state) {
        // A palette entry rewritten: the whole picture changes, as each
        // refresh of orbelune changes it.
        screen.port_out(screen::dac_write_index_port, 1);
        for (const std::uint8_t component : {++red, std::uint8_t{0}, std::uint8_t{0}}) {
            screen.port_out(screen::dac_data_port, component);
        }
        output->present(screen);
        output->pump_input(screen);
    }
    const double cpu_per_present_s = (process_cpu_s() - cpu_start_s) / static_cast<double>(state.iterations());
    const double refresh_hz = 31'469.0 / static_cast<double>(screen::geometry_of(mode).lines_per_frame);
    state.counters["cpu_ms_per_display_s"] = cpu_per_present_s * refresh_hz * 1000.0;
    state.SetLabel(SDL_GetCurrentVideoDriver());
    output->leave_graphics();
}
BENCHMARK(BM_Present)
    ->Arg(static_cast<int>(screen::ScreenMode::Mode13))
    ->Arg(static_cast<int>(screen::ScreenMode::Mode11))
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The sharp-bilinear scaling on the processor alone, a picture of the
// mode into an area of the given width (and 3/4 of it high).
void BM_ScaleOnProcessor(benchmark::State& state) {
    const auto mode = static_cast<screen::ScreenMode>(state.range(0));
    const auto width = static_cast<int>(state.range(1));
    const int height = width * 3 / 4;
    const screen::ModeGeometry g = screen::geometry_of(mode);
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(g.width * g.height));
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<std::uint8_t>(i * 7 / 5);
    std::uint32_t colours[256];
    for (std::uint32_t i = 0; i < 256; ++i) colours[i] = i * 0x010203U;
    std::vector<std::uint32_t> area(static_cast<std::size_t>(width * height));
    screen::SharpBilinearScaler scaler({g.width, g.height}, {width, height});
    for (auto _ : state) {
        scaler.scale(entries.data(), colours, area.data(), static_cast<std::size_t>(width) * 4);
        benchmark::DoNotOptimize(area.data());
    }
}
BENCHMARK(BM_ScaleOnProcessor)
    ->Args({static_cast<int>(screen::ScreenMode::Mode13), 1280})
    ->Args({static_cast<int>(screen::ScreenMode::Mode11), 1280})
    ->Args({static_cast<int>(screen::ScreenMode::Mode13), 960})
    ->Args({static_cast<int>(screen::ScreenMode::Mode11), 960})
    ->Args({static_cast<int>(screen::ScreenMode::Mode13), 1440})
    ->Args({static_cast<int>(screen::ScreenMode::Mode13), 1600})
    ->Args({static_cast<int>(screen::ScreenMode::Mode11), 1600})
    ->Unit(benchmark::kMicrosecond);

// What a present of a dravento-like frame scales: a 640 x 480 picture of
// two colours in which 3,000 scattered pixels change, over most of the
// picture, into an area of the given width. Alternates between two such
// pictures, so that every redraw has the same changes.
void BM_RedrawScatteredChanges(benchmark::State& state) {
    const auto width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    const screen::PixelSize source{640, 480};
    std::vector<std::uint8_t> pictures[2];
    pictures[0].assign(640 * 480, 0);
    pictures[1] = pictures[0];
    std::mt19937 random(5);
    for (int i = 0; i < 3000; ++i) {
        const int x = 40 + static_cast<int>(random() % 560);
        const int y = 20 + static_cast<int>(random() % 360);
        pictures[i % 2][static_cast<std::size_t>(y * 640 + x)] = 15;
    }
    std::uint32_t colours[256] = {};
    colours[15] = 0xFFFFFFU;
    std::vector<std::uint32_t> area(static_cast<std::size_t>(width * height));
    const std::size_t pitch_bytes = static_cast<std::size_t>(width) * 4;
    screen::SharpBilinearScaler scaler(source, {width, height});
    scaler.scale(pictures[0].data(), colours, area.data(), pitch_bytes);
    int shown = 0;
    for (auto _ : state) {
        const std::uint8_t* before = pictures[shown].data();
        const std::uint8_t* after = pictures[1 - shown].data();
        benchmark::DoNotOptimize(scaler.scale_changes(before, after, colours, area.data(), pitch_bytes));
        shown = 1 - shown;
    }
}
BENCHMARK(BM_RedrawScatteredChanges)->Arg(1280)->Arg(1600)->Unit(benchmark::kMicrosecond);

// A pixel written at a random moment of a refresh appears with the present
// at the start of the next retrace interval, as the program host's main
// loop does it: the wait until then plus the present itself.
void BM_PixelWriteToPicture(benchmark::State& state) {
    screen::SteadyClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    std::unique_ptr<screen::WindowOutput> output = open_window(state);
    if (!output) return;
    screen.set_mode(screen::ScreenMode::Mode13);
    output->enter_graphics(screen::ScreenMode::Mode13);
    std::mt19937 random(1);
    const screen::RefreshTimeline timeline = screen.timeline();
    const std::int64_t frame_ns = timeline.retrace_start_ns(1) - timeline.retrace_start_ns(0);
    std::int16_t colour = 0;
    for (auto _ : state) {
        clock.sleep_until_ns(clock.now_ns() + std::uniform_int_distribution<std::int64_t>(0, frame_ns)(random));
        const std::int64_t written_ns = clock.now_ns();
        screen.set_pixel(160, 100, ++colour);
        clock.sleep_until_ns(timeline.retrace_start_ns(timeline.last_retrace_begun(written_ns) + 1));
        output->present(screen);
        output->pump_input(screen);
        state.SetIterationTime(static_cast<double>(clock.now_ns() - written_ns) * 1e-9);
    }
    output->leave_graphics();
}
BENCHMARK(BM_PixelWriteToPicture)->UseManualTime()->Iterations(140)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
