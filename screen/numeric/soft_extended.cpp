// Sine and cosine of the software extended format, computed in fixed point
// well beyond 64 bits so that the rounded result is almost always the
// correctly rounded one: the argument is reduced by multiplying with 2/pi
// taken to as many bits as its exponent needs (so that no argument loses
// accuracy), and the remainder's sine or cosine comes from its Taylor series
// in 128-bit fixed point.
#include "screen/numeric/soft_extended.h"

#include <array>

namespace screen {

namespace {

using soft_extended_detail::Wide;
using soft_extended_detail::integer_bit;

// The bits of 2/pi after the binary point, most significant first: enough
// for the largest finite exponent, plus a 256-bit window below its last
// whole-number bit.
constexpr std::uint64_t two_over_pi_bits[] = {
    0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041, 0xFE5163ABDEBBC561,
    0xB7246E3A424DD2E0, 0x06492EEA09D1921C, 0xFE1DEB1CB129A73E, 0xE88235F52EBB4484,
    0xE99C7026B45F7E41, 0x3991D639835339F4, 0x9C845F8BBDF9283B, 0x1FF897FFDE05980F,
    0xEF2F118B5A0A6D1F, 0x6D367ECF27CB09B7, 0x4F463F669E5FEA2D, 0x7527BAC7EBE5F17B,
    0x3D0739F78A5292EA, 0x6BFB5FB11F8D5D08, 0x56033046FC7B6BAB, 0xF0CFBC209AF4361D,
    0xA9E391615EE61B08, 0x6599855F14A06840, 0x8DFFD8804D732731, 0x06061556CA73A8C9,
    0x60E27BC08C6B47C4, 0x19C367CDDCE8092A, 0x8359C4768B961CA6, 0xDDAF44D15719053E,
    0xA5FF07053F7E33E8, 0x32C2DE4F98327DBB, 0xC33D26EF6B1E5EF8, 0x9F3A1F35CAF27F1D,
    0x87F121907C7C246A, 0xFA6ED5772D30433B, 0x15C614B59D19C3C2, 0xC4AD414D2C5D000C,
    0x467D862D71E39AC6, 0x9B0062337CD2B497, 0xA7B4D55537F63ED7, 0x1810A3FC764D2A9D,
    0x64ABD770F87C6357, 0xB07AE715175649C0, 0xD9D63B3884A7CB23, 0x24778AD623545AB9,
    0x1F001B0AF1DFCE19, 0xFF319F6A1E666157, 0x9947FBACD87F7EB7, 0x652289E83260BFE6,
    0xCDC4EF09366CD43F, 0x5DD7DE16DE3B5892, 0x9BDE2822D2E88628, 0x4D58E232CAC616E3,
    0x08CB7DE050C017A7, 0x1DF35BE01834132E, 0x6212830148835B8E, 0xF57FB0ADF2E91E43,
    0x4A48D36710D8DDAA, 0x425FAECE616AA428, 0x0AB499D3F2A6067F, 0x775C83C2A3883C61,
    0x78738A5A8CAFBDD7, 0x6F63A62DCBBFF4EF, 0x818D67C12645CA55, 0x36D9CAD2A8288D61,
    0xC277C9121426049B, 0x4612C459C444C5C8, 0x91B24DF31700AD43, 0xD4E5492910D5FDFC,
    0xBE00CC941EEECE70, 0xF53E1380F1ECC3E7, 0xB328F8C79405933E, 0x71C1B3092EF3450B,
    0x9C12887B20AB9FB5, 0x2EC292472F327B6D, 0x550C90A7721FE76B, 0x96CB314A1679E279,
    0x4189DFF49794E884, 0xE6E29731996BED88, 0x365F5F0EFDBBB49A, 0x486CA46742727132,
    0x5D8DB8159F09E5BC, 0x25318D3974F71C05, 0x30010C0D68084B58, 0xEE2C90AA4702E774,
    0x24D6BDA67DF77248, 0x6EEF169FA6948EF6, 0x91B45153D1F20ACF, 0x3398207E4BF56863,
    0xB25F3EDD035D407F, 0x8985295255C06437, 0x10D86D324832754C, 0x5BD4714E6E5445C1,
    0x090B69F52AD56614, 0x9D072750045DDB3B, 0xB4C576EA17F9877D, 0x6B49BA271D296996,
    0xACCCC65414AD6AE2, 0x9089D98850722CBE, 0xA4049407777030F3, 0x27FC00A871EA49C2,
    0x663DE06483DD9797, 0x3FA3FD94438C860D, 0xDE41319D39928C70, 0xDDE7B7173BDF082B,
    0x3715A0805C93805A, 0x921110D8E80FAF80, 0x6C4BFFDB0F903876, 0x185915A562BBCB61,
    0xB989C7BD401004F2, 0xD2277549F6B6EBBB, 0x22DBAA140A2F2689, 0x768364333B091A94,
    0x0EAA3A51C2A31DAE, 0xEDAF12265C4DC26D, 0x9C7A2D9756C0833F, 0x03F6F0098C402B99,
    0x316D07B43915200C, 0x5BC3D8C492F54BAD, 0xC6A5CA4ECD37A736, 0xA9E69492AB6842DD,
    0xDE6319EF8C76528B, 0x6837DBFCABA1AE31, 0x15DFA1AE00DAFB0C, 0x664D64B705ED3065,
    0x29BF56573AFF47B9, 0xF96AF3BE75DF9328, 0x3080ABF68C6615CB, 0x040622FA1DE4D9A4,
    0xB33D8F1B5709CD36, 0xE9424EA4BE13B523, 0x331AAAF0A8654FA5, 0xC1D20F3F0BCD785B,
    0x76F923048B7B7217, 0x8953A6C6E26E6F00, 0xEBEF584A9BB7DAC4, 0xBA66AACFCF761D02,
    0xD12DF1B1C1998C77, 0xADC3DA4886A05DF7, 0xF480C62FF0AC9AEC, 0xDDBC5C3F6DDED01F,
    0xC790B6DB2A3A25A3, 0x9AAF009353AD0457, 0xB6B42D297E804BA7, 0x07DA0EAA76A1597B,
    0x2A12162DB7DCFDE5, 0xFAFEDB89FDBE896C, 0x76E4FCA90670803E, 0x156E85FF87FD073E,
    0x2833676186182AEA, 0xBD4DAFE7B36E6D8F, 0x3967955BBF3148D7, 0x8416DF30432DC735,
    0x6125CE70C9B8CB30, 0xFD6CBFA200A4E46C, 0x05A0DD5A476F21D2, 0x1262845CB9496170,
    0xE0566B0152993755, 0x50B7D51EC4F1335F, 0x6E13E4305DA92E85, 0xC3B21D3632A1A4B7,
    0x08D4B1EA21F716E4, 0x698F77FF2780030C, 0x2D408DA0CD4F99A5, 0x20D3A2B30A5D2F42,
    0xF9B4CBDA11D0BE7D, 0xC1DB9BBD17AB81A2, 0xCA5C6A0817552E55, 0x0027F0147F8607E1,
    0x640B148D4196DEBE, 0x872AFDDAB6256B34, 0x897BFEF3059EBFB9, 0x4F6A68A82A4A5AC4,
    0x4FBCF82D985AD795, 0xC7F48D4D0DA63A20, 0x5F57A4B13F149538, 0x800120CC86DD71B6,
    0xDEC9F560BF11654D, 0x6B0701ACB08CD0C0, 0xB24855510EFB1EC3, 0x72953B06A33540C0,
    0x7BDC06CC45E0FA29, 0x4EC8CAD641F3E8DE, 0x647CD8649B31BED9, 0xC397A4D45877C5E3,
    0x6913DAF03C3ABA46, 0x18465F7555F5BDD2, 0xC6926E5D2EACED44, 0x0E423E1C87C461E9,
    0xFD29F3D6E7CA7C22, 0x35916FC5E0088DD7, 0xFFE26A6EC6FDB0C1, 0x0893745D7CB2AD6B,
    0x9D6ECD7B723E6A11, 0xC6A9CFF7DF7329BA, 0xC9B55100B70DB2E2, 0x24BA74607DE58AD8,
    0x742C150D0C188194, 0x667E162901767A9F, 0xBEFDFDEF4556367E, 0xD913D9ECB9BA8BFC,
    0x97C427A831C36EF1, 0x36C59456A8D8B5A8, 0xB40ECCCF2D891234, 0x576F89562CE3CE99,
    0xB920D6AA5E6B9C2A, 0x3ECC5F114A0BFDFB, 0xF4E16D3B8E2C86E2, 0x84D4E9A9B4FCD1EE,
    0xEFC9352E61392F44, 0x2138C8D91B0AFC81, 0x6A4AFBD81C2F84B4, 0x538C994ECC2254DC,
    0x552AD6C6C096190B, 0xB8701A649569605A, 0x26EE523F0F117F11, 0xB5F4F5CBFC2DBC34,
    0xEEBC34CC5DE8605E, 0xDD9B8E67EF3392B8, 0x17C99B5861BC57E1, 0xC68351103ED84871,
    0xDDDD1C2DA118AF46, 0x2C21D7F359987AD9, 0xC0549EFA864FFC06, 0x56AE79E536228922,
    0xAD38DC9367AAE855, 0x3826829BE7CAA40D, 0x51B133990ED7A948, 0x0569F0B265A7887F,
    0x974C8836D1F9B392, 0x214A827B21CF98DC, 0x9F405547DC3A74E1, 0x42EB67DF9DFE5FD4,
    0x5EA4677B7AACBAA2, 0xF65523882B55BA41, 0x086E59862A218347, 0x39E6E389D49EE540,
    0xFB49E956FFCA0F1C, 0x8A59C52BFA94C5C1, 0xD3CFC50FAE5ADB86, 0xC5476243853B8621,
    0x94792C8761107B4C, 0x2A1A2C8012BF4390, 0x2688893C78E4C4A8, 0x7BDBE5C23AC4EAF4,
    0x268A67F7BF920D2B, 0xA365B1933D0B7CBD, 0xDC51A463DD27DDE1, 0x6919949A9529A828,
    0xCE68B4ED09209F44, 0xCA984E638270237C, 0x7E32B90F8EF5A7E7, 0x561408F1212A9DB5,
    0x4D7E6F5119A5ABF9, 0xB5D6DF8261DD9602, 0x36169F3AC4A1A283, 0x6DED727A8D39A9B8,
    0x825C326B5B2746ED, 0x34007700D255F4FC, 0x4D59018071E0E13F, 0x89B295F364A8F1AE,
    0xA74B38FC4CEAB2BB, 0x47270BABC3A734BA, 
};

// pi/2 times 2^127.
constexpr Wide half_pi = (static_cast<Wide>(0xC90FDAA22168C234) << 64) | 0xC4C6628B80DC1CD1;

constexpr Wide one = static_cast<Wide>(1) << 127;

// The high half of a 256-bit product.
constexpr Wide multiply_high(Wide a, Wide b) {
    const auto a_high = static_cast<std::uint64_t>(a >> 64), a_low = static_cast<std::uint64_t>(a);
    const auto b_high = static_cast<std::uint64_t>(b >> 64), b_low = static_cast<std::uint64_t>(b);
    const Wide high_high = static_cast<Wide>(a_high) * b_high;
    const Wide high_low = static_cast<Wide>(a_high) * b_low;
    const Wide low_high = static_cast<Wide>(a_low) * b_high;
    const Wide low_low = static_cast<Wide>(a_low) * b_low;
    const Wide middle = (low_low >> 64) + static_cast<std::uint64_t>(high_low) + static_cast<std::uint64_t>(low_high);
    return high_high + (high_low >> 64) + (low_high >> 64) + (middle >> 64);
}

// Products of values with 127 fraction bits (all below 2 here).
constexpr Wide multiply_fixed(Wide a, Wide b) { return multiply_high(a, b) << 1; }

// 1/n! with 127 fraction bits (nested integer divisions floor exactly).
constexpr int series_terms = 32;
constexpr std::array<Wide, series_terms> inverse_factorials = [] {
    std::array<Wide, series_terms> table{};
    Wide value = one;
    table[0] = value;
    for (int n = 1; n < series_terms; ++n) table[n] = value /= static_cast<unsigned>(n);
    return table;
}();

// sum over n of (-1)^n z^n / (2n + first)!, for z below (pi/4)^2 with 127
// fraction bits: Horner's scheme with the signs folded in keeps every
// partial sum positive. The last term kept is below 2^-120.
constexpr Wide alternating_series(Wide z, int first, int last_n) {
    Wide sum = inverse_factorials[2 * last_n + first];
    for (int n = last_n - 1; n >= 0; --n) sum = inverse_factorials[2 * n + first] - multiply_fixed(z, sum);
    return sum;
}

// An argument reduced to r = (-1)^negative * mantissa * 2^scale with |r| at
// most about pi/4, mantissa normalized (top bit set) or 0, and the quarter
// turns taken off.
struct Reduced {
    bool negative = false;
    int quadrant = 0;
    std::int32_t scale = 0;
    Wide mantissa = 0;
};

using Words = std::array<std::uint64_t, 5>;  // least significant first

Words shift_left(const Words& value, int shift) {
    Words result{};
    const int words = shift / 64, bits = shift % 64;
    for (int i = 4; i >= words; --i) {
        std::uint64_t word = value[i - words] << bits;
        if (bits != 0 && i - words - 1 >= 0) word |= value[i - words - 1] >> (64 - bits);
        result[i] = word;
    }
    return result;
}

Words shift_right_small(const Words& value, int bits) {
    Words result{};
    for (int i = 0; i < 5; ++i) {
        result[i] = value[i] >> bits;
        if (bits != 0 && i + 1 < 5) result[i] |= value[i + 1] << (64 - bits);
    }
    return result;
}

int leading_zeros(const Words& value) {
    for (int i = 4; i >= 0; --i) {
        if (value[i] != 0) return (4 - i) * 64 + std::countl_zero(value[i]);
    }
    return 320;
}

// |x| = m * 2^q with m the 64-bit significand. x * 2/pi modulo 4 needs only
// the bits of 2/pi from 2^-(q-1) on (earlier ones give multiples of 4); 256
// of them leave an error below 2^-190 in the reduced value.
Reduced reduce_by_quarter_turns(std::uint64_t m, std::int32_t q) {
    const std::int32_t first_bit = q - 1 > 1 ? q - 1 : 1;
    const int word = (first_bit - 1) / 64, offset = (first_bit - 1) % 64;
    std::uint64_t window[4];
    for (int k = 0; k < 4; ++k) {
        window[k] = two_over_pi_bits[word + k] << offset;
        if (offset != 0) window[k] |= two_over_pi_bits[word + k + 1] >> (64 - offset);
    }
    Words product{};
    std::uint64_t carry = 0;
    for (int k = 3; k >= 0; --k) {
        const Wide partial = static_cast<Wide>(m) * window[k] + carry;
        product[3 - k] = static_cast<std::uint64_t>(partial);
        carry = static_cast<std::uint64_t>(partial >> 64);
    }
    product[4] = carry;
    // x * 2/pi = product * 2^-fraction_bits; line its binary point up at bit
    // 318, keeping two whole-number bits above it.
    const int fraction_bits = first_bit + 255 - q;
    const Words aligned =
        fraction_bits <= 318 ? shift_left(product, 318 - fraction_bits) : shift_right_small(product, fraction_bits - 318);
    Reduced reduced;
    reduced.quadrant = static_cast<int>(aligned[4] >> 62);
    Words fraction = aligned;
    fraction[4] &= (std::uint64_t{1} << 62) - 1;
    if ((fraction[4] >> 61) != 0) {
        // Half a quarter turn or more: take the next quarter turn off instead.
        reduced.negative = true;
        reduced.quadrant = (reduced.quadrant + 1) & 3;
        Words complement{};
        std::uint64_t borrow = 0;
        for (int i = 0; i < 5; ++i) {
            const std::uint64_t target = i == 4 ? std::uint64_t{1} << 62 : 0;
            const Wide difference = static_cast<Wide>(target) - fraction[i] - borrow;
            complement[i] = static_cast<std::uint64_t>(difference);
            borrow = (difference >> 64) != 0 ? 1 : 0;
        }
        fraction = complement;
    }
    const int zeros = leading_zeros(fraction);
    if (zeros == 320) return reduced;
    const Words normalized = shift_left(fraction, zeros);
    const Wide top = (static_cast<Wide>(normalized[4]) << 64) | normalized[3];
    // fraction ~ top * 2^(192 - zeros) quarter turns of 2^318; r = that * pi/2.
    Wide radians = multiply_high(top, half_pi);
    std::int32_t scale = -125 - zeros;
    if ((radians >> 127) == 0) {
        radians <<= 1;
        --scale;
    }
    reduced.scale = scale;
    reduced.mantissa = radians;
    return reduced;
}

Reduced reduce(const soft_extended_detail::Unpacked& x) {
    const std::int32_t q = x.exponent - soft_extended_detail::scale_offset;
    // Below 1/2 the argument is its own remainder.
    if (x.exponent < soft_extended_detail::exponent_bias - 1) {
        return {false, 0, q - 64, static_cast<Wide>(x.significand) << 64};
    }
    return reduce_by_quarter_turns(x.significand, q);
}

// sin r for the reduced argument, without its sign.
SoftExtended sine_of_remainder(const Reduced& r, bool negative) {
    if (r.mantissa == 0) return SoftExtended::zero(negative);
    const int square_shift = -(2 * r.scale + 255);
    const Wide z = square_shift >= 128 ? 0 : multiply_high(r.mantissa, r.mantissa) >> square_shift;
    Wide value = multiply_high(r.mantissa, alternating_series(z, 1, 14));
    std::int32_t scale = r.scale + 1;
    const int shift = soft_extended_detail::leading_zeros(value);
    value <<= shift;
    scale -= shift;
    return SoftExtended::round(negative, scale + soft_extended_detail::scale_offset + 64, value);
}

SoftExtended cosine_of_remainder(const Reduced& r, bool negative) {
    const int square_shift = -(2 * r.scale + 255);
    const Wide z = r.mantissa == 0 || square_shift >= 128 ? 0 : multiply_high(r.mantissa, r.mantissa) >> square_shift;
    Wide value = alternating_series(z, 0, 15);
    const int shift = soft_extended_detail::leading_zeros(value);
    value <<= shift;
    return SoftExtended::round(negative, -127 - shift + soft_extended_detail::scale_offset + 64, value);
}

}  // namespace

SoftExtended SoftExtended::sine() const {
    if (!is_finite()) return indefinite();
    if (is_zero()) return *this;
    const Reduced r = reduce(unpack());
    // sin(k pi/2 + r) for k = 0..3: sin r, cos r, -sin r, -cos r.
    if ((r.quadrant & 1) == 0) return sine_of_remainder(r, (negative() != r.negative) != (r.quadrant == 2));
    return cosine_of_remainder(r, negative() != (r.quadrant == 3));
}

SoftExtended SoftExtended::cosine() const {
    if (!is_finite()) return indefinite();
    if (is_zero()) return from(1);
    const Reduced r = reduce(unpack());
    // cos(k pi/2 + r) for k = 0..3: cos r, -sin r, -cos r, sin r.
    if ((r.quadrant & 1) == 0) return cosine_of_remainder(r, r.quadrant == 2);
    return sine_of_remainder(r, r.negative != (r.quadrant == 1));
}

}  // namespace screen
