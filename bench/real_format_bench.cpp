// The cost of each extended-precision operation in the x87 unit and in the
// software format, on operands of the programs' kind: moderate exponents,
// full significands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vga_demos/detail/soft_extended.h"
#include "vga_demos/detail/x87_extended.h"

namespace {

// The length of each operand vector and the number of operations in one benchmark iteration. The
// loops index up to it without a bounds check, and the items counts multiply by it, so all three
// have to agree.
constexpr int operand_count = 1024;

// The seed is fixed, so each call rebuilds the same sequence, and both formats start from the same
// doubles. The results have either sign and a size of at most about 133.3 (400 / 3).
template <typename Format>
std::vector<Format> operands() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> values(-400.0, 400.0);
    std::vector<Format> result;
    for (int i = 0; i < operand_count; ++i) {
        const double value = values(random);
        // Full 64-bit significands, as intermediate results have.
        result.push_back(Format::from(value) / Format::from(3));
    }
    return result;
}

// Format appears in no parameter, so callers name it; Operation is deduced, which gives each
// lambda its own instantiation with a direct call in the loop.
template <typename Format, typename Operation>
void run_binary(benchmark::State& state, Operation operation) {
    const std::vector<Format> a = operands<Format>();
    std::vector<Format> b = operands<Format>();
    // Both vectors hold the same sequence, so without the rotation each value would meet itself:
    // differences would all be zero, quotients one and comparisons equal. Rotated by one, a[0]
    // pairs with the value of a[1], and a[1023] with that of a[0].
    std::rotate(b.begin(), b.begin() + 1, b.end());
    for (auto _ : state) {
        for (int i = 0; i < operand_count; ++i) benchmark::DoNotOptimize(operation(a[i], b[i]));
    }
    // An iteration is a pass over all 1,024 pairs, so the reported time is per pass; the items
    // rate gives the cost of a single operation.
    state.SetItemsProcessed(state.iterations() * operand_count);
}

template <typename Format, typename Operation>
void run_unary(benchmark::State& state, Operation operation) {
    const std::vector<Format> a = operands<Format>();
    for (auto _ : state) {
        for (int i = 0; i < operand_count; ++i) benchmark::DoNotOptimize(operation(a[i]));
    }
    state.SetItemsProcessed(state.iterations() * operand_count);
}

template <typename Format>
void BM_Add(benchmark::State& state) { run_binary<Format>(state, [](Format a, Format b) { return a + b; }); }
template <typename Format>
void BM_Subtract(benchmark::State& state) { run_binary<Format>(state, [](Format a, Format b) { return a - b; }); }
template <typename Format>
void BM_Multiply(benchmark::State& state) { run_binary<Format>(state, [](Format a, Format b) { return a * b; }); }
template <typename Format>
void BM_Divide(benchmark::State& state) { run_binary<Format>(state, [](Format a, Format b) { return a / b; }); }
// Quotients by one divisor prepared beforehand, as in a row of pixels.
template <typename Format>
void BM_DivideByPrepared(benchmark::State& state) {
    const std::vector<Format> a = operands<Format>();
    // Built outside the timed loop, so the preparation is not part of the figure.
    const typename Format::Divisor divisor(operands<Format>()[1]);
    for (auto _ : state) {
        for (int i = 0; i < operand_count; ++i) benchmark::DoNotOptimize(a[i] / divisor);
    }
    state.SetItemsProcessed(state.iterations() * operand_count);
}
template <typename Format>
void BM_Less(benchmark::State& state) { run_binary<Format>(state, [](Format a, Format b) { return a < b; }); }
template <typename Format>
void BM_FromDouble(benchmark::State& state) {
    // The timed work includes to_float as well as the conversion back, so read this figure beside
    // BM_ToSingle's.
    run_unary<Format>(state, [](Format a) { return Format::from(static_cast<double>(a.to_float())); });
}
template <typename Format>
void BM_ToSingle(benchmark::State& state) { run_unary<Format>(state, [](Format a) { return a.to_float(); }); }
template <typename Format>
void BM_ToDouble(benchmark::State& state) { run_unary<Format>(state, [](Format a) { return a.to_double(); }); }
template <typename Format>
void BM_RoundToInteger(benchmark::State& state) { run_unary<Format>(state, [](Format a) { return a.round_to_int64(); }); }
template <typename Format>
void BM_Floor(benchmark::State& state) { run_unary<Format>(state, [](Format a) { return a.floor(); }); }
template <typename Format>
void BM_Sine(benchmark::State& state) { run_unary<Format>(state, [](Format a) { return a.sine(); }); }
template <typename Format>
void BM_Cosine(benchmark::State& state) { run_unary<Format>(state, [](Format a) { return a.cosine(); }); }

// Registers a benchmark template for both formats, side by side in the results. The template must
// take Format as its sole parameter. The last line has no semicolon because each use supplies it.
#define FORMAT_BENCHMARKS(name)                       \
    BENCHMARK_TEMPLATE(name, screen::X87Extended);    \
    BENCHMARK_TEMPLATE(name, screen::SoftExtended)

FORMAT_BENCHMARKS(BM_Add);
FORMAT_BENCHMARKS(BM_Subtract);
FORMAT_BENCHMARKS(BM_Multiply);
FORMAT_BENCHMARKS(BM_Divide);
FORMAT_BENCHMARKS(BM_DivideByPrepared);
FORMAT_BENCHMARKS(BM_Less);
FORMAT_BENCHMARKS(BM_FromDouble);
FORMAT_BENCHMARKS(BM_ToSingle);
FORMAT_BENCHMARKS(BM_ToDouble);
FORMAT_BENCHMARKS(BM_RoundToInteger);
FORMAT_BENCHMARKS(BM_Floor);
FORMAT_BENCHMARKS(BM_Sine);
FORMAT_BENCHMARKS(BM_Cosine);

}  // namespace

BENCHMARK_MAIN();
