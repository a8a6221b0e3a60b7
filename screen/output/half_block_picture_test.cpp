#include "screen/output/half_block_picture.h"

#include <gtest/gtest.h>

namespace screen {
namespace {

TEST(FitPicture, TakesTheLargest4By3AreaAndCentresIt) {
    struct Case {
        int columns, rows;
        PictureArea area;
    };
    const Case cases[] = {
        {80, 24, {8, 0, 64, 48}},       // rows limit: 48 pixel rows
        {200, 60, {20, 0, 160, 120}},
        {80, 50, {0, 20, 80, 60}},      // columns limit: bars above and below
        {81, 24, {8, 0, 64, 48}},
        {10, 3, {1, 0, 8, 6}},
        {3, 1, {0, 0, 2, 2}},
        {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_picture(c.columns, c.rows), c.area) << c.columns << " x " << c.rows;
        // Square pixels on cells twice as tall as wide: the shape is 4:3
        // to within a pixel.
        const PictureArea area = fit_picture(c.columns, c.rows);
        EXPECT_NEAR(area.width * 3.0 / 4, area.height, 1.0);
    }
}

// Terminals that report their size in pixels: the area is 4:3 on the
// screen, whatever shape the cells have; without pixels, cells twice as
// tall as wide.
TEST(FitPicture, FitsTheCellShapeTheTerminalReports) {
    struct Case {
        const char* what;
        int columns, rows, x_pixels, y_pixels;
        PictureArea area;
    };
    const Case cases[] = {
        {"8 x 17 cells", 100, 40, 800, 680, {0, 4, 100, 71}},
        {"no pixels reported", 100, 40, 0, 0, {0, 2, 100, 75}},
        {"only one dimension reported", 100, 40, 800, 0, {0, 2, 100, 75}},
        {"16 x 32 cells, the 2:1 shape", 80, 24, 1280, 768, {8, 0, 64, 48}},
        {"7 x 15 cells, rows limit", 200, 50, 1400, 750, {29, 0, 142, 99}},
        {"square cells", 80, 40, 800, 400, {13, 0, 53, 80}},
        {"pixels not a whole number per cell", 101, 41, 1000, 900, {0, 7, 101, 68}},
        {"the largest size a terminal can report", 65535, 65535, 65535, 65535, {0, 16383, 65535, 98303}},
    };
    for (const Case& c : cases) {
        const CellShape shape = reported_cell_shape(c.columns, c.rows, c.x_pixels, c.y_pixels);
        const PictureArea area = fit_picture(c.columns, c.rows, shape);
        EXPECT_EQ(area, c.area) << c.what;
        const double cell_width = c.x_pixels > 0 && c.y_pixels > 0 ? double(c.x_pixels) / c.columns : 1;
        const double cell_height = c.x_pixels > 0 && c.y_pixels > 0 ? double(c.y_pixels) / c.rows : 2;
        const double width = area.width * cell_width, height = area.height * cell_height / 2;
        EXPECT_NEAR(width * 3 / 4, height, std::max(cell_width, cell_height / 2)) << c.what;
    }
}

class DrawCells : public ::testing::Test {
protected:
    void SetUp() override {
        colours[0] = {0, 0, 0};
        colours[1] = {255, 0, 0};
        colours[2] = {0, 100, 200};
        colours[3] = {10, 20, 31};
    }
    std::array<Rgb8, 256> colours{};
};

TEST_F(DrawCells, AveragesThePixelsEachCellHalfCovers) {
    // 4 x 4 pixels into a 2 x 1 grid (two pixel rows): each half is a 2 x 2 block.
    const std::uint8_t entries[16] = {
        1, 1, 2, 2,  //
        1, 0, 2, 2,  //
        3, 3, 0, 0,  //
        3, 3, 0, 1,  //
    };
    CellGrid grid;
    grid.resize(2, 1);
    draw_cells({4, 4, entries, &colours}, {0, 0, 2, 2}, grid);
    EXPECT_EQ(grid.at(0, 0).upper, (Rgb8{191, 0, 0}));  // 3 red, 1 black: 765 / 4 rounds to 191
    EXPECT_EQ(grid.at(1, 0).upper, (Rgb8{0, 100, 200}));
    EXPECT_EQ(grid.at(0, 0).lower, (Rgb8{10, 20, 31}));
    EXPECT_EQ(grid.at(1, 0).lower, (Rgb8{64, 0, 0}));
}

TEST_F(DrawCells, PaintsBlackOutsideTheAreaAndRepeatsPixelsWhenGrowing) {
    const std::uint8_t entries[2] = {1, 2};
    CellGrid grid;
    grid.resize(6, 2);
    // A 2 x 1 picture on a 4 x 3 area that starts in the lower half of row 0.
    draw_cells({2, 1, entries, &colours}, {1, 1, 4, 3}, grid);
    const Rgb8 black{0, 0, 0}, red{255, 0, 0}, blue{0, 100, 200};
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(grid.at(0, row), (Cell{black, black}));
        EXPECT_EQ(grid.at(5, row), (Cell{black, black}));
    }
    EXPECT_EQ(grid.at(1, 0), (Cell{black, red}));
    EXPECT_EQ(grid.at(2, 0), (Cell{black, red}));
    EXPECT_EQ(grid.at(3, 0), (Cell{black, blue}));
    EXPECT_EQ(grid.at(4, 1), (Cell{blue, blue}));
}

}  // namespace
}  // namespace screen
