// A format for tests that runs every operation on both the x87 unit and the
// software format, records each operation whose results differ, and carries
// on with the x87 result. Code built with it computes exactly as with the
// x87 unit while checking the software format on its own operand stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "vga_demos/detail/soft_extended.h"
#include "vga_demos/detail/x87_extended.h"

namespace screen::testing {

// The values index the arrays in DualLog, and count must stay last because it sizes them.
// Negation, abs, floor, trunc and rounding to an integer share whole; to_float and to_double share
// store.
enum class DualOperation { add, subtract, multiply, divide, compare, whole, store, from, sine, cosine, count };

// The counters start at zero and the totals are complete, while the list of differences stops at
// ten entries. The argument lists have no such limit and grow with each sine or cosine.
struct DualLog {
    std::array<std::uint64_t, static_cast<int>(DualOperation::count)> checked{};
    std::array<std::uint64_t, static_cast<int>(DualOperation::count)> differing{};
    std::vector<std::string> first_differences;
    std::vector<ExtendedBits> sine_arguments, cosine_arguments;
};

// One log serves the whole program and nothing here clears it, so a test that wants its own
// figures has to reset it first. Updates take no lock, so keep this format to one thread at a
// time.
inline DualLog& dual_log() {
    static DualLog log;
    return log;
}

class DualExtended {
public:
    constexpr DualExtended() = default;
    // Gives both halves the same bits, which is what makes the next operation a comparison on
    // equal operands.
    explicit DualExtended(ExtendedBits bits) : native_(bits), soft_(bits) {}

    template <typename T>
        requires std::is_arithmetic_v<T>
    static DualExtended from(T value) {
        return checked(DualOperation::from, X87Extended::from(value), SoftExtended::from(value));
    }

    // This and the two queries below answer from the x87 half alone and leave no entry in the log.
    ExtendedBits bits() const { return native_.bits(); }
    bool is_zero() const { return native_.is_zero(); }
    bool is_finite() const { return native_.is_finite(); }

    DualExtended operator-() const { return checked(DualOperation::whole, -native_, -soft_); }
    DualExtended abs() const { return checked(DualOperation::whole, native_.abs(), soft_.abs()); }
    DualExtended floor() const { return checked(DualOperation::whole, native_.floor(), soft_.floor()); }
    DualExtended trunc() const { return checked(DualOperation::whole, native_.trunc(), soft_.trunc()); }
    std::int64_t round_to_int64() const {
        return same(DualOperation::whole, native_.round_to_int64(), soft_.round_to_int64());
    }
    float to_float() const { return same(DualOperation::store, native_.to_float(), soft_.to_float()); }
    double to_double() const { return same(DualOperation::store, native_.to_double(), soft_.to_double()); }
    DualExtended sine() const {
        // Logged before the computation, with the x87 bits, so the list holds the arguments in
        // call order whether or not the results agree.
        dual_log().sine_arguments.push_back(bits());
        return checked(DualOperation::sine, native_.sine(), soft_.sine());
    }
    DualExtended cosine() const {
        dual_log().cosine_arguments.push_back(bits());
        return checked(DualOperation::cosine, native_.cosine(), soft_.cosine());
    }

    // Each half computes only with its own kind, and checked then compares the two results and
    // joins them again.
    friend DualExtended operator+(DualExtended a, DualExtended b) {
        return checked(DualOperation::add, a.native_ + b.native_, a.soft_ + b.soft_);
    }
    friend DualExtended operator-(DualExtended a, DualExtended b) {
        return checked(DualOperation::subtract, a.native_ - b.native_, a.soft_ - b.soft_);
    }
    friend DualExtended operator*(DualExtended a, DualExtended b) {
        return checked(DualOperation::multiply, a.native_ * b.native_, a.soft_ * b.soft_);
    }
    friend DualExtended operator/(DualExtended a, DualExtended b) {
        return checked(DualOperation::divide, a.native_ / b.native_, a.soft_ / b.soft_);
    }
    // Both formats' prepared divisors, the software one's quotients checked
    // against the unit's.
    class Divisor;
    friend DualExtended operator/(DualExtended a, const Divisor& b);

    friend bool operator==(DualExtended a, DualExtended b) {
        return same(DualOperation::compare, a.native_ == b.native_, a.soft_ == b.soft_);
    }
    friend bool operator<(DualExtended a, DualExtended b) {
        return same(DualOperation::compare, a.native_ < b.native_, a.soft_ < b.soft_);
    }
    friend bool operator<=(DualExtended a, DualExtended b) {
        return same(DualOperation::compare, a.native_ <= b.native_, a.soft_ <= b.soft_);
    }
    // Swapping the operands logs exactly one compare and keeps unordered operands false, which
    // negating <= would not.
    friend bool operator>(DualExtended a, DualExtended b) { return b < a; }
    friend bool operator>=(DualExtended a, DualExtended b) { return b <= a; }

private:
    // Counts every check, but describes only the first ten differences, so a format that is wrong
    // throughout cannot flood the list. A differing product, for example, adds "operation 2".
    static void record(DualOperation operation, bool differ) {
        DualLog& log = dual_log();
        ++log.checked[static_cast<int>(operation)];
        if (!differ) return;
        ++log.differing[static_cast<int>(operation)];
        if (log.first_differences.size() < 10) {
            log.first_differences.push_back("operation " + std::to_string(static_cast<int>(operation)));
        }
    }
    static DualExtended checked(DualOperation operation, X87Extended native, SoftExtended soft) {
        const ExtendedBits x87_bits = native.bits();
        record(operation, !(x87_bits == soft.bits()));
        // Both halves of the result come from the x87 bits. One wrong software result is therefore
        // counted once and does not spread into the operations that follow.
        return DualExtended(x87_bits);
    }
    template <typename T>
    static T same(DualOperation operation, T native, T soft) {
        // Compares bytes, not values: 0.0 and -0.0 count as different, while two NaNs with equal
        // bits count as the same. T must have no padding bytes, which holds for the bool, integer
        // and floating types used here.
        record(operation, std::memcmp(&native, &soft, sizeof native) != 0);
        return native;
    }

    X87Extended native_;
    SoftExtended soft_;
};

// Prepares a divisor in each format from the matching half of one value. Preparing it is not
// logged; only the divisions that use it are.
class DualExtended::Divisor {
public:
    explicit Divisor(DualExtended value) : value_(value), native_(value.native_), soft_(value.soft_) {}
    DualExtended value() const { return value_; }

private:
    friend DualExtended operator/(DualExtended a, const Divisor& b);
    DualExtended value_;
    X87Extended::Divisor native_;
    SoftExtended::Divisor soft_;
};

// Defined after Divisor because it reads that class's members, which are unknown while
// DualExtended is being declared. Its quotients are counted under divide, together with those of
// plain division.
inline DualExtended operator/(DualExtended a, const DualExtended::Divisor& b) {
    return DualExtended::checked(DualOperation::divide, a.native_ / b.native_, a.soft_ / b.soft_);
}

}  // namespace screen::testing
