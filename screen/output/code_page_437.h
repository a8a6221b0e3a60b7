// The PC's character set, code page 437, and the UTF-8 text it is typed in:
// which character code a typed Unicode character has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace screen {

// The code page 437 character of a Unicode code point, 0 when it has none.
// Code points below 128 keep their value.
std::uint8_t cp437_from_unicode(char32_t code_point);

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
bool is_unicode_scalar(char32_t code_point);

// One step through UTF-8 text.
struct Utf8Step {
    // How many bytes the step takes; 0 when the text ends inside a
    // character that may still be completed.
    std::size_t consumed;
    // The character, none for bytes that are not well-formed UTF-8. Those
    // are taken as the longest start of a character they form, at least
    // one byte, so that decoding resumes at the next possible character.
    std::optional<char32_t> code_point;
};

// The step at the start of text, which is not empty.
Utf8Step decode_utf8_step(std::string_view text);

// The characters of UTF-8 text; malformed and cut sequences are skipped.
std::u32string decode_utf8(std::string_view text);

}  // namespace screen
