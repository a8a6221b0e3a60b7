// Each software-format operation's cost in nanoseconds, timed with the
// standard clock, for builds without Google Benchmark: bench/real_formats.sh
// builds it to WebAssembly and runs it under Node. The operands are
// real_format_bench's: moderate exponents, full significands.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "vga_demos/detail/soft_extended.h"

namespace {

using screen::SoftExtended;

constexpr int operand_count = 1024;

std::vector<SoftExtended> operands(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> values(-400.0, 400.0);
    std::vector<SoftExtended> result;
    for (int i = 0; i < operand_count; ++i) result.push_back(SoftExtended::from(values(random)) / SoftExtended::from(3));
    return result;
}

// Every pass's results, folded into a word that is printed so that no pass
// can be left out.
volatile std::uint64_t folded;

// One pass over the operands. A function of its own, called for every pass:
// the browser's engine compiles a function with its optimizing compiler only
// once it has been called often, and a loop that never returns would be
// timed in its baseline compiler's code.
template <typename Operation>
[[gnu::noinline]] void pass_over(Operation& operation) {
    std::uint64_t sum = 0;
    for (int i = 0; i < operand_count; ++i) sum += operation(i);
    folded = folded + sum;
}

// The best of five runs of passes over the operands.
template <typename Operation>
void report(const char* name, int passes, Operation operation) {
    double best_ns = 1e30;
    folded = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < passes; ++pass) pass_over(operation);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        const double ns = elapsed.count() / (static_cast<double>(passes) * operand_count);
        if (ns < best_ns) best_ns = ns;
    }
    std::printf("%-16s %8.2f ns  (%016llx)\n", name, best_ns, static_cast<unsigned long long>(folded));
}

}  // namespace

int main() {
    const std::vector<SoftExtended> a = operands(7), b = operands(8);
    const auto bits = [](SoftExtended value) { return value.bits().significand ^ value.bits().sign_exponent; };
    report("add", 2000, [&](int i) { return bits(a[i] + b[i]); });
    report("subtract", 2000, [&](int i) { return bits(a[i] - b[i]); });
    report("multiply", 2000, [&](int i) { return bits(a[i] * b[i]); });
    report("divide", 2000, [&](int i) { return bits(a[i] / b[i]); });
    const SoftExtended::Divisor divisor(b[1]);
    report("divide, prepared", 2000, [&](int i) { return bits(a[i] / divisor); });
    report("less", 2000, [&](int i) { return static_cast<std::uint64_t>(a[i] < b[i]); });
    report("round to integer", 2000, [&](int i) { return static_cast<std::uint64_t>(a[i].round_to_int64()); });
    report("to single", 2000, [&](int i) { return static_cast<std::uint64_t>(a[i].to_float() > 0); });
    report("from double", 2000, [&](int i) { return bits(SoftExtended::from(static_cast<double>(i) * 0.75)); });
    report("sine", 100, [&](int i) { return bits(a[i].sine()); });
    report("cosine", 100, [&](int i) { return bits(a[i].cosine()); });
}
