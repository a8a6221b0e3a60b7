#include "quellmar/glyph_scroller.h"

#include <gtest/gtest.h>

#include <string>

#include "vga_demos/rom_font.h"

namespace quellmar {
namespace {

constexpr int message_frames = 159 * 24;

// The glyph pixel that a buffer line shows across position a of, when the
// line is `below_top` lines under the top of a glyph of code (0 to 23).
std::int16_t enlarged_glyph_cell(std::uint8_t code, int below_top, int across) {
    if (across >= 24) return 0;
    return (screen::rom_font_byte(code, below_top / 3) >> (7 - across / 3)) & 1;
}

// What line 199 holds across position a after frame n (frames counted from
// 1): the character loaded in frame 24 * k + 1 tops line 199 then and rises
// a line a frame, and the message repeats every 3,816 frames.
std::int16_t bottom_line_after(long n, int across) {
    if (n < 1) return 0;
    const long k = (n - 1) % message_frames;
    const auto code = static_cast<std::uint8_t>(GlyphScroller::message_text[k / 24]);
    return enlarged_glyph_cell(code, static_cast<int>(k % 24), across);
}

void advance(GlyphScroller& scroller, int frames) {
    for (int i = 0; i < frames; ++i) scroller.advance_frame();
}

TEST(MessageText, HoldsTheSentenceBetweenItsSpacesAndTheFarewell) {
    const std::string_view text = GlyphScroller::message_text;
    ASSERT_EQ(text.size(), 159U);
    EXPECT_EQ(text.substr(0, 8), "        ");
    EXPECT_EQ(text.substr(8, 133),
              "I think I have something to tell you right now... But it is this twisted life that makes it "
              "difficult... Oh, man, you got me puzzled.");
    EXPECT_EQ(text.substr(141, 1), " ");
    EXPECT_EQ(text.substr(142, 3), "\xAD\xAD\xAD");
    EXPECT_EQ(text.substr(145, 6), "BYE!!!");
    EXPECT_EQ(text.substr(151, 8), "        ");
}

TEST(GlyphScroller, StartsEmptyAndTheFirstFrameLoadsABlank) {
    GlyphScroller scroller;
    EXPECT_EQ(scroller.text_position(), 1);
    EXPECT_EQ(scroller.glyph_clock(), 0);
    scroller.advance_frame();
    EXPECT_EQ(scroller.text_position(), 2);
    EXPECT_EQ(scroller.glyph_clock(), 1);
    for (std::int16_t line = 0; line < GlyphScroller::line_count; ++line) {
        for (std::int16_t across = 0; across < GlyphScroller::across_count; ++across) {
            ASSERT_EQ(scroller.cell_at(line, across), 0) << line << "," << across;
        }
    }
}

TEST(GlyphScroller, LoadsACharacterEvery24FramesAndWrapsAfterTheLast) {
    GlyphScroller scroller;
    for (long frame = 1; frame <= 2 * message_frames + 30; ++frame) {
        scroller.advance_frame();
        const long loads = (frame - 1) / 24 + 1;
        ASSERT_EQ(scroller.text_position(), loads % 159 + 1) << "frame " << frame;
        ASSERT_EQ(scroller.glyph_clock(), frame % 24) << "frame " << frame;
    }

    GlyphScroller wrapping;
    advance(wrapping, message_frames - 24);
    EXPECT_EQ(wrapping.text_position(), 159);
    advance(wrapping, 1);  // frame 3,793 loads position 159
    EXPECT_EQ(wrapping.text_position(), 1);
    advance(wrapping, 24);  // frame 3,817 loads position 1 again
    EXPECT_EQ(wrapping.text_position(), 2);
}

// The character a frame loads stands in lines 199 to 222 right after it,
// upright and unmirrored, each font pixel a 3 x 3 block.
TEST(GlyphScroller, LoadedCharacterStandsEnlargedFromLine199) {
    struct Case {
        long frame;
        std::uint8_t code;
    };
    const Case cases[] = {
        {1, ' '},     {193, 'I'},   {217, ' '},  {241, 't'},  {3409, 0xAD}, {3433, 0xAD},
        {3457, 0xAD}, {3481, 'B'}, {3505, 'Y'}, {3793, ' '}, {3817 + 8 * 24, 'I'},
    };
    GlyphScroller scroller;
    long done = 0;
    for (const Case& c : cases) {
        advance(scroller, static_cast<int>(c.frame - done));
        done = c.frame;
        for (int below_top = 0; below_top < 24; ++below_top) {
            for (std::int16_t across = 0; across < GlyphScroller::across_count; ++across) {
                ASSERT_EQ(scroller.cell_at(static_cast<std::int16_t>(199 + below_top), across),
                          enlarged_glyph_cell(c.code, below_top, across))
                    << "frame " << c.frame << " line " << 199 + below_top << " across " << across;
            }
        }
    }
    // The code 173 glyph is not blank, so its three loads are visible.
    int lit = 0;
    for (int r = 0; r < 8; ++r) lit += screen::rom_font_byte(0xAD, r) != 0;
    EXPECT_GT(lit, 0);
}

// Every shown line, after every frame of more than one pass of the message:
// line L shows what line 199 showed 199 - L frames earlier. Across positions
// 24 to 32 and line 224 stay clear throughout.
TEST(GlyphScroller, EveryShownLineFollowsTheMessageUpward) {
    GlyphScroller scroller;
    for (long frame = 1; frame <= message_frames + 400; ++frame) {
        scroller.advance_frame();
        for (std::int16_t line = 0; line < 200; ++line) {
            for (std::int16_t across = 0; across < GlyphScroller::across_count; ++across) {
                ASSERT_EQ(scroller.cell_at(line, across), bottom_line_after(frame - (199 - line), across))
                    << "frame " << frame << " line " << line << " across " << across;
            }
        }
        for (std::int16_t line = 200; line < GlyphScroller::line_count; ++line) {
            for (std::int16_t across = 24; across < GlyphScroller::across_count; ++across) {
                ASSERT_EQ(scroller.cell_at(line, across), 0) << "frame " << frame;
            }
        }
        for (std::int16_t across = 0; across < 24; ++across) {
            ASSERT_EQ(scroller.cell_at(224, across), 0) << "frame " << frame;
        }
    }
}

// The first character with a lit bottom scan line fills the hidden lines 200
// to 223 with copies of its last line before the next load replaces them.
TEST(GlyphScroller, BottomScanLineRepeatsInTheHiddenLinesUntilTheNextLoad) {
    int position = 0;
    while (screen::rom_font_byte(static_cast<std::uint8_t>(GlyphScroller::message_text[position]), 7) == 0) {
        ++position;
    }
    const auto code = static_cast<std::uint8_t>(GlyphScroller::message_text[position]);
    GlyphScroller scroller;
    advance(scroller, 24 * position + 24);  // the last frame before the next load
    for (std::int16_t line = 200; line <= 223; ++line) {
        for (std::int16_t across = 0; across < 24; ++across) {
            ASSERT_EQ(scroller.cell_at(line, across), enlarged_glyph_cell(code, 23, across))
                << "'" << GlyphScroller::message_text[position] << "' line " << line;
        }
    }
    scroller.advance_frame();
    const auto next = static_cast<std::uint8_t>(GlyphScroller::message_text[position + 1]);
    for (std::int16_t across = 0; across < 24; ++across) {
        EXPECT_EQ(scroller.cell_at(223, across), enlarged_glyph_cell(next, 23, across));
    }
}

}  // namespace
}  // namespace quellmar
