/*
 * Reads and loads the x87 control word with one instruction each on x86 under GNU-compatible
 * compilers; elsewhere the same functions touch no hardware and the check succeeds at once.
 */
#include "screen/numeric/x87_control.h"

#include <cstdio>

namespace screen {

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

std::uint16_t x87_control_word() {
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void set_x87_control_word(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

#else

std::uint16_t x87_control_word() { return 0; }

void set_x87_control_word(std::uint16_t) {}

#endif

// Writes reason only on failure; on success the caller's old text stays.
bool use_x87_extended_precision(std::string& reason) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    set_x87_control_word(x87_extended_control_word);
    // Bits 6 and 13 to 15 are reserved; only the rest is compared.
    if (const std::uint16_t word = x87_control_word(); (word & 0x1F3F) != (x87_extended_control_word & 0x1F3F)) {
        // Ample: each 16-bit word prints as six characters, so the message needs 57 bytes with its
        // terminator.
        char text[96];
        std::snprintf(text, sizeof text, "the x87 unit keeps control word %#06x instead of %#06x", word,
                      x87_extended_control_word);
        reason = text;
        return false;
    }
#else
    (void)reason;
#endif
    return true;
}

}  // namespace screen
