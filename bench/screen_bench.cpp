// The device calls a program makes most often: a pixel store, a DAC data
// write, and the clock read that every status port read costs; and the copy
// of the picture that a real-clock recording makes at the end of each frame.
#include <benchmark/benchmark.h>

#include <array>

#include "vga_demos/screen.h"

namespace {

void BM_SetPixelMode13(benchmark::State& state) {
    screen::SteadyClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    screen.set_mode(screen::ScreenMode::Mode13);
    std::int16_t x = 0;
    for (auto _ : state) {
        screen.set_pixel(x, 100, x);
        x = static_cast<std::int16_t>((x + 1) & 255);
    }
}
BENCHMARK(BM_SetPixelMode13);

void BM_SetPixelMode11(benchmark::State& state) {
    screen::SteadyClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    screen.set_mode(screen::ScreenMode::Mode11);
    std::int16_t x = 0;
    for (auto _ : state) {
        screen.set_pixel(x, 100, x & 1);
        x = static_cast<std::int16_t>((x + 1) & 511);
    }
}
BENCHMARK(BM_SetPixelMode11);

void BM_DacDataWrite(benchmark::State& state) {
    screen::SteadyClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    screen.set_mode(screen::ScreenMode::Mode13);
    screen.port_out(screen::dac_write_index_port, 1);
    std::uint8_t value = 0;
    for (auto _ : state) screen.port_out(screen::dac_data_port, value++);
}
BENCHMARK(BM_DacDataWrite);

void BM_ClockRead(benchmark::State& state) {
    screen::SteadyClock clock;
    for (auto _ : state) benchmark::DoNotOptimize(clock.now_ns());
}
BENCHMARK(BM_ClockRead);

}  // namespace

void BM_CopyPixelStorage(benchmark::State& state) {
    screen::SteadyClock clock;
    screen::Screen screen(clock, screen::ConsoleSettings{});
    screen.set_mode(static_cast<screen::ScreenMode>(state.range(0)));
    std::array<std::uint8_t, screen::Screen::pixel_bytes> copy{};
    for (auto _ : state) {
        screen.copy_pixel_storage(copy.data());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyPixelStorage)
    ->Arg(static_cast<int>(screen::ScreenMode::Mode13))
    ->Arg(static_cast<int>(screen::ScreenMode::Mode11));

BENCHMARK_MAIN();
