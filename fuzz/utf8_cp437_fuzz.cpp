// Any bytes as UTF-8 text on its way to code page 437 key presses. Checked
// on every input: each step takes at least one byte unless the text ends
// inside a character; a character comes only from its one canonical
// encoding, and every such encoding is taken; code page 437 gives distinct
// characters to the distinct code points of an input; every character is a
// key press the PC keyboard can deliver.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "screen/output/code_page_437.h"
#include "screen/output/pc_key_table.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "UTF-8 to code page 437: %s\n", what);
    std::abort();
}

std::string encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Whether text starts with the canonical encoding of a scalar value, found
// by decoding without any checks and encoding again.
bool starts_with_a_character(std::string_view text) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > text.size() || lead >= 0xF8) return false;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = c << 6 | (static_cast<std::uint8_t>(text[i]) & 0x3F);
    return screen::is_unicode_scalar(c) && encode(c) == text.substr(0, length);
}

// The code point first seen with each code page 437 character in one input.
using Owners = std::array<char32_t, 256>;

void check_character(char32_t c, Owners& owner_of_character) {
    const std::uint8_t character = screen::cp437_from_unicode(c);
    if (c < 0x80 && character != c) fail("ASCII changed");
    if (c >= 0x80 && character != 0) {
        if (character < 0x80) fail("a character beyond ASCII became ASCII");
        if (owner_of_character[character] == 0) owner_of_character[character] = c;
        if (owner_of_character[character] != c) fail("two code points share a character");
    }
    const std::optional<screen::KeyPress> key = screen::character_key_press(c, 0);
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (control != !key) fail("a control character typed, or a character lost");
    if (!key) return;
    if (key->character != (character != 0 ? character : '?')) fail("the wrong character");
    if (!screen::is_pc_key_pair(*key)) fail("a pair the PC keyboard does not deliver");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::u32string stepped;
    Owners owners{};
    while (!text.empty()) {
        const screen::Utf8Step step = screen::decode_utf8_step(text);
        if (step.consumed == 0) {
            if (text.size() >= 4) fail("waits for more than a character's bytes");
            break;
        }
        if (step.consumed > text.size() || step.consumed > 4) fail("took more than a character");
        if (step.code_point) {
            if (!screen::is_unicode_scalar(*step.code_point)) fail("not a scalar value");
            if (encode(*step.code_point) != text.substr(0, step.consumed)) fail("a character from a non-canonical form");
            check_character(*step.code_point, owners);
            stepped += *step.code_point;
        } else if (starts_with_a_character(text)) {
            fail("a well-formed character skipped");
        }
        text.remove_prefix(step.consumed);
    }
    if (screen::decode_utf8(std::string_view(reinterpret_cast<const char*>(data), size)) != stepped) {
        fail("the whole text decodes otherwise than step by step");
    }
    return 0;
}
