#include "vga_demos/rom_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace screen {
namespace {

using Rows = std::array<std::uint8_t, 8>;

Rows glyph(std::uint8_t code) {
    Rows rows{};
    for (int line = 0; line < 8; ++line) {
        rows[line] = rom_font_byte(code, line);
    }
    return rows;
}

// The scan lines lit in one pixel column (0 = left) of a glyph, bit r standing
// for scan line r.
std::uint8_t column_lines(std::uint8_t code, int column) {
    std::uint8_t lines = 0;
    for (int line = 0; line < 8; ++line) {
        if ((rom_font_byte(code, line) >> (7 - column)) & 1) {
            lines |= static_cast<std::uint8_t>(1 << line);
        }
    }
    return lines;
}

TEST(RomFont, GlyphsMatchTheReferenceRows) {
    struct Case {
        std::uint8_t code;
        Rows rows;
    };
    const Case cases[] = {
        {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {'I', {0x78, 0x30, 0x30, 0x30, 0x30, 0x30, 0x78, 0x00}},
        {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {173, {0x30, 0x00, 0x30, 0x30, 0x78, 0x78, 0x30, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        EXPECT_EQ(glyph(c.code), c.rows);
    }
}

// Adjacent characters on a text line must not touch: letters and digits stay
// clear of the right column and, apart from descenders, of the bottom line.
TEST(RomFont, PrintableGlyphsAreDrawnAndLeaveTheCellGap) {
    constexpr std::string_view descenders = "gjpqy";
    for (int code = '!'; code <= '~'; ++code) {
        SCOPED_TRACE(code);
        const Rows rows = glyph(static_cast<std::uint8_t>(code));
        EXPECT_NE(rows, Rows{});
        const bool alphanumeric = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                                  (code >= 'a' && code <= 'z');
        if (alphanumeric) {
            EXPECT_EQ(column_lines(static_cast<std::uint8_t>(code), 7), 0);
            if (descenders.find(static_cast<char>(code)) == std::string_view::npos) {
                EXPECT_EQ(rows[7], 0);
            }
        }
    }
}

TEST(RomFont, InvertedExclamationMarkIsExclamationMarkUpsideDown) {
    const Rows exclamation = glyph('!');
    const Rows inverted = glyph(173);
    for (int line = 0; line < 7; ++line) {
        EXPECT_EQ(inverted[line], exclamation[6 - line]) << "scan line " << line;
    }
    EXPECT_EQ(inverted[7], 0);
    EXPECT_EQ(exclamation[7], 0);
}

// Box-drawing pieces join their neighbours only if every stroke meets the cell
// edge where the neighbouring piece expects it: vertical strokes at columns 3-4
// (single) or 2-3 and 5-6 (double), horizontal ones at line 4 (single) or lines
// 2 and 4 (double).
TEST(RomFont, BoxDrawingStrokesMeetAtTheCellEdges) {
    constexpr std::uint8_t single_vertical = 0x18;
    constexpr std::uint8_t double_vertical = 0x36;
    constexpr std::uint8_t single_horizontal = 1 << 4;
    constexpr std::uint8_t double_horizontal = (1 << 2) | (1 << 4);
    for (int code = 179; code <= 218; ++code) {
        SCOPED_TRACE(code);
        const auto c = static_cast<std::uint8_t>(code);
        const std::uint8_t edges[] = {rom_font_byte(c, 0), rom_font_byte(c, 7)};
        int joined = 0;
        for (const std::uint8_t edge : edges) {
            EXPECT_TRUE(edge == 0 || edge == single_vertical || edge == double_vertical)
                << "top or bottom line " << static_cast<int>(edge);
            joined += edge != 0;
        }
        for (const int column : {0, 7}) {
            const std::uint8_t edge = column_lines(c, column);
            EXPECT_TRUE(edge == 0 || edge == single_horizontal || edge == double_horizontal)
                << "column " << column << " lines " << static_cast<int>(edge);
            joined += edge != 0;
        }
        EXPECT_GE(joined, 2);
    }
}

}  // namespace
}  // namespace screen
