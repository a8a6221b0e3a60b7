/*
 * Compares the encoder's whole output for small grids byte for byte, so a redundant move or colour
 * fails too.
 */
#include "screen/output/cell_encoder.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

const Rgb8 red{255, 0, 0}, blue{0, 0, 255}, grey{7, 80, 128};

CellGrid grid_of(int columns, int rows, Cell fill) {
    CellGrid grid;
    grid.resize(columns, rows);
    for (Cell& cell : grid.cells) cell = fill;
    return grid;
}

TEST(EncodeChanges, DrawsEveryCellOfANewGridWithColoursOnlyWhenTheyChange) {
    CellGrid wanted = grid_of(3, 2, {red, blue});
    // Equal halves become a space, which shows only the background, so no foreground is sent for
    // grey.
    wanted.at(2, 1) = {grey, grey};
    std::string out;
    encode_changes(CellGrid{}, wanted, out);
    EXPECT_EQ(out,
              "\x1b[1;1H\x1b[38;2;255;0;0;48;2;0;0;255m\xE2\x96\x80\xE2\x96\x80\xE2\x96\x80"
              "\x1b[2;1H\xE2\x96\x80\xE2\x96\x80\x1b[48;2;7;80;128m ");
}

TEST(EncodeChanges, WritesOnlyTheCellsThatChanged) {
    const CellGrid shown = grid_of(8, 3, {red, blue});
    CellGrid wanted = shown;
    std::string out;
    encode_changes(shown, wanted, out);
    EXPECT_EQ(out, "");

    wanted.at(2, 1) = {blue, red};
    wanted.at(3, 1) = {blue, red};
    // After column 3 the cursor stands at 4, so skipping to 6 is a relative move by 2.
    wanted.at(6, 1) = {red, red};
    // The space left the foreground at blue, so this cell needs no colours.
    wanted.at(7, 1) = {blue, red};
    // Equal to the shown cell, so skipped; the next one, on a new row, takes an absolute one-based
    // move to 3;2.
    wanted.at(0, 2) = {red, blue};
    wanted.at(1, 2) = {grey, blue};
    encode_changes(shown, wanted, out);
    EXPECT_EQ(out,
              "\x1b[2;3H\x1b[38;2;0;0;255;48;2;255;0;0m\xE2\x96\x80\xE2\x96\x80"
              "\x1b[2C "  // both halves red: a space on the red background
              "\xE2\x96\x80"
              "\x1b[3;2H\x1b[38;2;7;80;128;48;2;0;0;255m\xE2\x96\x80");
}

TEST(EncodeChanges, RedrawsEverythingWhenTheSizeChanged) {
    // The top left cell matches in both grids but must still be redrawn.
    const CellGrid shown = grid_of(2, 1, {red, red});
    const CellGrid wanted = grid_of(1, 2, {red, red});
    std::string out;
    encode_changes(shown, wanted, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[48;2;255;0;0m \x1b[2;1H ");
}

}  // namespace
}  // namespace screen
