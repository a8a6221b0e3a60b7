/*
 * Checks the character mapping at both ends of the upper half, then the UTF-8 decoder on whole
 * strings. The malformed cases mostly end in a distinct letter, which shows that decoding resumes
 * at the right byte.
 */
#include "screen/output/code_page_437.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

TEST(CodePage437, MapsUnicodeToItsCharacters) {
    EXPECT_EQ(cp437_from_unicode(U'A'), 'A');
    EXPECT_EQ(cp437_from_unicode(U'Ç'), 0x80);
    EXPECT_EQ(cp437_from_unicode(U'▀'), 0xDF);
    EXPECT_EQ(cp437_from_unicode(U'\u00A0'), 0xFF);
    EXPECT_EQ(cp437_from_unicode(U'€'), 0);
    // The sweep runs past U+25A0, the highest code point in the table, and makes sure that no
    // character outside ASCII turns into an ASCII one.
    for (char32_t code_point = 0x80; code_point < 0x2600; ++code_point) {
        const std::uint8_t character = cp437_from_unicode(code_point);
        EXPECT_TRUE(character == 0 || character >= 0x80) << std::hex << static_cast<std::uint32_t>(code_point);
    }
}

TEST(DecodeUtf8, DecodesEveryLengthAndSkipsWhatIsNotWellFormed) {
    const struct {
        const char* what;
        // Some literals below are split after a hex escape, which would otherwise take a following
        // letter such as b as one more digit.
        std::string bytes;
        std::u32string code_points;
    } cases[] = {
        {"ASCII", "a", U"a"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"mixed", "a\xC3\xA9z", U"a\u00E9z"},
        {"a byte that leads nothing", "\xFF" "b", U"b"},
        {"a cut character before ASCII", "\xC3" "b", U"b"},
        {"a cut character at the end", "c\xE2\x82", U"c"},
        {"a stray continuation byte", "\x80" "d", U"d"},
        {"overlong two bytes", "\xC1\x81" "e", U"e"},
        {"overlong three bytes", "\xE0\x84\x80" "f", U"f"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF" "g", U"g"},
        {"a surrogate", "\xED\xA0\x80" "h", U"h"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80" "i", U"i"},
        {"a character right after a bad byte", "\xE2\xC3\xA9", U"\u00E9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8(c.bytes), c.code_points) << c.what;
    }
}

}  // namespace
}  // namespace screen
