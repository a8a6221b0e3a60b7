// The picture as a grid of terminal character cells, each showing two pixels
// one above the other with the upper half block: its foreground colour is the
// upper pixel, its background the lower one.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace screen {

struct Rgb8 {
    std::uint8_t red, green, blue;
    bool operator==(const Rgb8&) const = default;
};

struct Cell {
    Rgb8 upper, lower;
    bool operator==(const Cell&) const = default;
};

struct CellGrid {
    int columns = 0, rows = 0;
    std::vector<Cell> cells;  // row by row

    void resize(int new_columns, int new_rows);
    Cell& at(int column, int row) { return cells[static_cast<std::size_t>(row * columns + column)]; }
    const Cell& at(int column, int row) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

// Where the picture lies on the terminal, in half-block pixels: a pixel is
// one column wide and half a row tall, so square on cells twice as tall as
// wide.
struct PictureArea {
    int left, top, width, height;
    bool operator==(const PictureArea&) const = default;
};

// The shape of a terminal's cells, as width and height in any one unit.
struct CellShape {
    std::int64_t width = 1, height = 2;
    bool operator==(const CellShape&) const = default;
};

// The cells' shape from the size in pixels a terminal reports for its
// columns and rows; twice as tall as wide when it reports none.
CellShape reported_cell_shape(int columns, int rows, int x_pixels, int y_pixels);

// The largest 4:3 area that fits a terminal of this many columns and rows
// with cells of that shape, centred.
PictureArea fit_picture(int columns, int rows, CellShape cell = {});

// A picture of palette entries and the colours of those entries.
struct IndexedPicture {
    int width, height;
    const std::uint8_t* entries;  // row by row
    const std::array<Rgb8, 256>* colours;
};

// Fills the grid: the picture scaled into the area, each pixel of the area
// the average colour of the picture pixels it covers, black outside it.
void draw_cells(const IndexedPicture& picture, const PictureArea& area, CellGrid& grid);

}  // namespace screen
