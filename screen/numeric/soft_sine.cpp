// Sine and cosine of the software extended format, correctly rounded for
// every argument (Ziv's strategy): a first evaluation in 128-bit fixed
// point, with products only as wide as each term needs, gives the result
// unless its error bound reaches the rounding boundary; then the evaluation
// is repeated with 256 bits, and with 512 bits should that not settle it.
#include <array>

#include "screen/numeric/fixed_words.h"
#include "screen/numeric/quarter_turns.h"
#include "screen/numeric/sine_estimate.h"
#include "vga_demos/detail/soft_extended.h"

namespace screen {

namespace sine_estimate {

namespace {

using namespace fixed_words;
using soft_extended_detail::exponent_bias;
using soft_extended_detail::scale_offset;

// The reduced argument r = |x| * 2/pi - whole quarter turns, in radians:
// r = mantissa * 2^exponent with the mantissa normalized, 0 <= r <= pi/4,
// and the function of r the result is. The reduction's relative error
// depends on zeros (below); an argument below 1/2 is exact (zeros -1).
template <int N>
struct Remainder {
    std::int32_t exponent = 0;
    Words<N> mantissa{};
    int zeros = -1;
    bool zero = false;
    bool sine = false;  // sin r, else cos r
    bool negative = false;
};

constexpr std::uint64_t unbounded = ~std::uint64_t{0};

// 2^exponent units, at least one, saturating where it would reach the
// values no estimate's bound may have.
constexpr std::uint64_t power_of_two_bound(int exponent) {
    if (exponent < 0) return 1;
    return exponent >= 62 ? unbounded / 4 : std::uint64_t{1} << exponent;
}

// floor(a * b / 2^128) less 0, 1 or 2: the low x low product is left out
// and each middle product's low half dropped, together less than 3 units.
Wide multiply_high_approximately(Wide a, Wide b) {
    return product(high_word(a), high_word(b)) + high_word(product(high_word(a), low_word(b))) +
           high_word(product(low_word(a), high_word(b)));
}

// sin(k pi/2 + r) and cos(k pi/2 + r) for k = 0..3 are sin r, cos r,
// -sin r, -cos r and cos r, -sin r, -cos r, sin r; r here may carry its
// own sign.
template <int N>
Remainder<N> remainder_of(SoftExtended x, bool cosine) {
    const soft_extended_detail::Unpacked unpacked = x.unpack();
    const std::int32_t q = unpacked.exponent - scale_offset;
    Remainder<N> result;
    int quadrant = 0;
    bool remainder_negative = false;
    if (unpacked.exponent < exponent_bias - 1) {
        // Below 1/2 the argument is its own remainder, exactly.
        result.mantissa[N - 1] = unpacked.significand;
        result.exponent = q - 64 * (N - 1);
    } else {
        const QuarterTurns<N> turns = quarter_turns<N>(unpacked.significand, q);
        quadrant = turns.quadrant;
        remainder_negative = turns.negative;
        result.zeros = turns.zeros;
        if (turns.zeros == 64 * (N + 3)) {
            result.zero = true;
        } else {
            // r = t * pi/2 = mantissa * quarter_pi * 2^(3 - 128N - zeros).
            // Relative error: that of t, below 2^-64N (2^(zeros - 62) + 2),
            // pi/4's truncation, below 2 units of 2^-64N, and this product's,
            // below 4 units of 2^-64N where it is exact but for its floor (the
            // product is above 2^(64N - 2)) and 12 where it drops low x low.
            Words<N> radians{};
            if constexpr (N == 2) {
                radians = from_wide(multiply_high_approximately(to_wide(turns.mantissa), to_wide(quarter_pi<2>())));
            } else {
                radians = multiply_high<N>(turns.mantissa, quarter_pi<N>());
            }
            const int shift = leading_zeros<N>(radians);
            result.mantissa = shift_left<N>(radians, shift);
            result.exponent = 3 - 64 * N - turns.zeros - shift;
        }
    }
    const bool odd = (quadrant & 1) != 0;
    result.sine = cosine == odd;
    if (!cosine) {
        result.negative = odd ? quadrant == 3 : (quadrant == 2) != remainder_negative;
    } else {
        result.negative = odd ? (quadrant == 1) != remainder_negative : quadrant == 2;
    }
    result.negative = result.negative != (x.negative() && !cosine);
    return result;
}

// floor(2^127 / k!) for k < count: nested floors of exact divisions.
template <int N, int count>
constexpr std::array<Words<N>, count> inverse_factorials() {
    std::array<Words<N>, count> table{};
    Words<N> value{};
    value[N - 1] = std::uint64_t{1} << 63;
    table[0] = value;
    for (int k = 1; k < count; ++k) table[k] = value = divide<N>(value, static_cast<std::uint32_t>(k));
    return table;
}

// The first evaluation's series: Taylor's, to the degree the reduced range
// needs, in Horner's scheme with the signs folded in (every partial sum
// stays positive). For z = r^2 <= (pi/4)^2 < 0.617:
//   S(z) = sum over n <= 12 of (-1)^n z^n / (2n + 1)!, sin r = r S(z),
//   C(z) = sum over n <= 13 of (-1)^n z^n / (2n)!,     cos r = C(z);
// the first terms left out are below 2^-102 and 2^-107.
constexpr int sine_last_term = 12, cosine_last_term = 13;
// Partial sums from term 7 on are below 2^-36 and need 64 bits only: a
// word u with 100 fraction bits. The others keep 127 fraction bits.
constexpr int first_narrow_term = 7;
constexpr int narrow_fraction_bits = 100;

constexpr auto first_inverse_factorials = inverse_factorials<2, 2 * cosine_last_term + 1>();

// floor(2^100 / k!), the floor of the floor above.
constexpr auto narrow_coefficients = [] {
    std::array<std::uint64_t, first_inverse_factorials.size()> table{};
    for (std::size_t k = 0; k < table.size(); ++k) {
        table[k] = shift_right<2>(first_inverse_factorials[k], 127 - narrow_fraction_bits)[0];
    }
    return table;
}();

// Error of the first evaluation's S or C, absolute, against the series at
// the exact z:
// - narrow steps u_n = c_n - floor(z_high * u_(n+1) / 2^64), z_high the top
//   word of z: the coefficient's floor, the product's floor and z_high's
//   truncation (below 2^-64 times u_(n+1) < 2^-36) cost less than one unit
//   of 2^-100 each, so the error e_n < 3 + z e_(n+1) < 3 / (1 - 0.617) < 8
//   units at n = 7;
// - the step into 127 fraction bits at n = 6 adds the same three, 6 units;
// - the wide steps n = 5..0 with multiply_high_approximately add 4 units of
//   2^-127 each, while the error carried up is multiplied by z each step:
//   e_0 < 0.617^6 * 6 * 2^-100 + 4 * 2^-127 / (1 - 0.617) < 2^-101.5;
// - the series left out: below 2^-102 (S) and 2^-107 (C);
// - z's own error, below 4 units of 2^-128 plus 1.25 times r's relative
//   error, times |S'| <= 1/6 or |C'| <= 1/2.
Wide first_series(Wide z, bool sine) {
    const int last = sine ? sine_last_term : cosine_last_term;
    const int first = sine ? 1 : 0;
    const std::uint64_t z_high = high_word(z);
    std::uint64_t narrow = narrow_coefficients[2 * last + first];
    for (int n = last - 1; n >= first_narrow_term; --n) {
        narrow = narrow_coefficients[2 * n + first] - high_word(product(z_high, narrow));
    }
    Wide sum = to_wide(first_inverse_factorials[2 * (first_narrow_term - 1) + first]) -
               (product(z_high, narrow) >> (64 + narrow_fraction_bits - 127));
    for (int n = first_narrow_term - 2; n >= 0; --n) {
        sum = to_wide(first_inverse_factorials[2 * n + first]) - multiply_high_approximately(z, sum);
    }
    return sum;
}

// The first evaluation's relative error, all of the above together, with r
// at relative error e_r (S >= 0.9, C >= 0.707, r S taken with
// multiply_high_approximately, below 3 units of a product above 2^125.8):
//   sine: e_r + (2^-100.8 + 0.21 e_r + 2^-128) / 0.9 + 2^-124.3,
//   cosine: (2^-101.4 + 0.63 e_r + 2^-127) / 0.707,
// both below 2^-100.4 + 1.25 e_r. With e_r below 2^-128 (2^(zeros - 62) +
// 16) that is below 2^-100.4 + 2^-123.3 + 2^(zeros - 189.6), which in units
// of the last place of a normalized 128-bit mantissa is below 2^27.7 +
// 2^(zeros - 61.6): the bound below keeps twice that.
Estimate<2> first_estimate(SoftExtended x, bool cosine) {
    const Remainder<2> r = remainder_of<2>(x, cosine);
    Estimate<2> result;
    result.negative = r.negative;
    if (r.zero) {
        result.error = unbounded;
        return result;
    }
    const Wide mantissa = to_wide(r.mantissa);
    // z = r^2 with 128 fraction bits; r^2 = mantissa^2 2^(2 exponent).
    const int square_shift = -(2 * r.exponent + 256);
    const Wide r_high_squared = product(high_word(mantissa), high_word(mantissa)) +
                                (static_cast<Wide>(high_word(product(high_word(mantissa), low_word(mantissa)))) << 1);
    const Wide z = square_shift >= 128 ? 0 : r_high_squared >> square_shift;
    const Wide series = first_series(z, r.sine);
    Wide value = r.sine ? multiply_high_approximately(mantissa, series) : series;
    const int shift = soft_extended_detail::leading_zeros(value);
    value <<= shift;
    result.mantissa = from_wide(value);
    result.exponent = (r.sine ? r.exponent + 1 : -127) - shift;
    result.error = (std::uint64_t{1} << 29) + (r.zeros < 0 ? 0 : power_of_two_bound(r.zeros - 60));
    return result;
}

// The precise evaluations' series at N words, summed term by term:
// term_n = floor(floor(term_(n-1) z) / d) with d = (2n + first - 1)(2n +
// first) >= 2, which is below the exact term (of this z) by less than
// 1/d + 1 + e_(n-1) z / d <= 1.5 + 0.31 e_(n-1), so below 2.2 units of
// 2^(1 - 64N); the sum stops at the first term that is 0, which with the
// terms after it is below 2.7 units. At 512 bits that is fewer than 60
// terms: the sum is off by less than 150 units.
template <int N>
Words<N> precise_series(const Words<N>& z, bool sine) {
    const int first = sine ? 1 : 0;
    Words<N> one{};
    one[N - 1] = std::uint64_t{1} << 63;
    Words<N> sum = one, term = one;
    for (int n = 1; n < 100; ++n) {
        const auto divisor = static_cast<std::uint32_t>((2 * n + first - 1) * (2 * n + first));
        term = divide<N>(multiply_high<N>(term, z), divisor);
        if (is_zero<N>(term)) break;
        sum = n % 2 != 0 ? subtract<N>(sum, term) : add<N>(sum, term);
    }
    return sum;
}

// A precise evaluation's relative error: r's, below 2^-64N (2^(zeros - 62)
// + 8); z = r^2, taken to 64N fraction bits with two floors, below 2 units
// of 2^-64N plus 1.25 e_r; the series' 150 units of 2^(1 - 64N) plus z's
// error times |S'| or |C'| <= 1/2; the product r S, below 5 units of
// 2^-64N relative. With S >= 0.9 and C >= 0.707 the sum is below 2^-64N
// (2^(zeros - 61.2) + 444), which in units of the last place of the
// normalized N-word mantissa is 2^(zeros - 61.2) + 444: the bound below
// keeps twice that.
template <int N>
Estimate<N> precise_estimate(SoftExtended x, bool cosine) {
    const Remainder<N> r = remainder_of<N>(x, cosine);
    Estimate<N> result;
    result.negative = r.negative;
    if (r.zero) {
        // Reached only if the window of 2/pi held no bit of the remainder;
        // the value is then that of r = 0.
        result.error = unbounded;
        if (!r.sine) {
            result.mantissa[N - 1] = std::uint64_t{1} << 63;
            result.exponent = 1 - 64 * N;
        }
        return result;
    }
    const int square_shift = -(2 * r.exponent + 128 * N);
    const Words<N> z = shift_right<N>(multiply_high<N>(r.mantissa, r.mantissa), square_shift);
    const Words<N> series = precise_series<N>(z, r.sine);
    const Words<N> value = r.sine ? multiply_high<N>(r.mantissa, series) : series;
    const int shift = leading_zeros<N>(value);
    result.mantissa = shift_left<N>(value, shift);
    result.exponent = (r.sine ? r.exponent + 1 : 1 - 64 * N) - shift;
    result.error = 2 * 1024 + (r.zeros < 0 ? 0 : power_of_two_bound(r.zeros - 60));
    return result;
}

}  // namespace

template <int N>
Estimate<N> estimate(SoftExtended x, bool cosine) {
    if constexpr (N == first_words) {
        return first_estimate(x, cosine);
    } else {
        return precise_estimate<N>(x, cosine);
    }
}

template <int N>
bool decides_rounding(const Estimate<N>& estimate) {
    if (estimate.error >= std::uint64_t{1} << 62) return false;
    // The bits below the 64-bit significand against half of its last place.
    Words<N - 1> below{}, half{};
    for (int i = 0; i < N - 1; ++i) below[i] = estimate.mantissa[i];
    half[N - 2] = std::uint64_t{1} << 63;
    Words<N - 1> distance = subtract<N - 1>(below, half);
    if ((distance[N - 2] >> 63) != 0) distance = subtract<N - 1>(Words<N - 1>{}, distance);
    for (int i = 1; i < N - 1; ++i) {
        if (distance[i] != 0) return true;
    }
    return distance[0] > estimate.error;
}

template <int N>
SoftExtended rounded(const Estimate<N>& estimate) {
    if (is_zero<N>(estimate.mantissa)) return SoftExtended::zero(estimate.negative);
    std::uint64_t next = estimate.mantissa[N - 2];
    for (int i = 0; i < N - 2; ++i) {
        if (estimate.mantissa[i] != 0) next |= 1;
    }
    const Wide top = (static_cast<Wide>(estimate.mantissa[N - 1]) << 64) | next;
    return SoftExtended::round(estimate.negative, estimate.exponent + 64 * N + exponent_bias - 1, top);
}

template Estimate<first_words> estimate<first_words>(SoftExtended, bool);
template Estimate<second_words> estimate<second_words>(SoftExtended, bool);
template Estimate<last_words> estimate<last_words>(SoftExtended, bool);
template bool decides_rounding<first_words>(const Estimate<first_words>&);
template bool decides_rounding<second_words>(const Estimate<second_words>&);
template bool decides_rounding<last_words>(const Estimate<last_words>&);
template SoftExtended rounded<first_words>(const Estimate<first_words>&);
template SoftExtended rounded<second_words>(const Estimate<second_words>&);
template SoftExtended rounded<last_words>(const Estimate<last_words>&);

}  // namespace sine_estimate

namespace {

// Ziv's strategy: each evaluation's bound either settles the rounding or
// sends it on to a more precise one. No argument is known to need the last
// level; its result is used as it stands.
SoftExtended correctly_rounded(SoftExtended x, bool cosine) {
    using namespace sine_estimate;
    const Estimate<first_words> first = estimate<first_words>(x, cosine);
    if (decides_rounding(first)) return rounded(first);
    const Estimate<second_words> second = estimate<second_words>(x, cosine);
    if (decides_rounding(second)) return rounded(second);
    return rounded(estimate<last_words>(x, cosine));
}

// Not-a-number passes through quieted; infinities and the encodings the
// x87 unit rejects (an exponent without the integer bit) are invalid.
bool invalid_or_nan(SoftExtended x, SoftExtended& result) {
    const bool integer_bit = (x.significand() & soft_extended_detail::integer_bit) != 0;
    if (x.is_finite() && (integer_bit || x.biased_exponent() == 0)) return false;
    const bool nan = !x.is_finite() && integer_bit && (x.significand() << 1) != 0;
    result = nan ? SoftExtended::make(x.negative(), soft_extended_detail::special_exponent,
                                      x.significand() | (std::uint64_t{1} << 62))
                 : SoftExtended::indefinite();
    return true;
}

// Below 2^-40, sin x = x (1 - d) with 0 < d < 2^-81, nearer x than half the
// distance to either neighbour (the one below a power of two too), and
// cos x lies within 2^-81 of 1.
constexpr std::int32_t tiny_exponent = soft_extended_detail::exponent_bias - 40;

}  // namespace

SoftExtended SoftExtended::sine() const {
    SoftExtended special;
    if (invalid_or_nan(*this, special)) return special;
    if (biased_exponent() < tiny_exponent) {
        // A pseudo-denormal (exponent 0 with the integer bit) is the
        // smallest normal exponent's value, given back as that normal number.
        const bool pseudo_denormal = biased_exponent() == 0 && (significand() & soft_extended_detail::integer_bit) != 0;
        return pseudo_denormal ? make(negative(), 1, significand()) : *this;
    }
    return correctly_rounded(*this, false);
}

SoftExtended SoftExtended::cosine() const {
    SoftExtended special;
    if (invalid_or_nan(*this, special)) return special;
    if (biased_exponent() < tiny_exponent) return from(1);
    return correctly_rounded(*this, true);
}

}  // namespace screen
