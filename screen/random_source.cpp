#include "vga_demos/random_source.h"

#include "vga_demos/real.h"

namespace screen {

float RandomSource::next() {
    // The product needs 48 bits; only its low 24 survive the modulus.
    const std::uint64_t product = std::uint64_t{random_state_} * multiplier + increment;
    random_state_ = static_cast<std::uint32_t>(product) & state_mask;
    return to_single(Real(random_state_) / Real(16777216));
}

RandomSource& process_random_source() {
    static RandomSource source;
    return source;
}

}  // namespace screen
