// Scaling averages whole picture pixels: the area pixel u covers picture
// columns [u * W / w, (u + 1) * W / w), at least one. Shrinking (the usual
// case: a 320-pixel line on 80 to 200 columns) then keeps thin lines and
// single pixels visible as fainter colour instead of dropping them as
// nearest-pixel sampling would; growing repeats pixels.
#include "screen/output/half_block_picture.h"

#include <algorithm>

namespace screen {
namespace {

struct Span {
    int first, end;
};

Span covered(int u, int area_size, int picture_size) {
    const int first = u * picture_size / area_size;
    return {first, std::max(first + 1, (u + 1) * picture_size / area_size)};
}

}  // namespace

void CellGrid::resize(int new_columns, int new_rows) {
    columns = new_columns;
    rows = new_rows;
    cells.assign(static_cast<std::size_t>(columns * rows), Cell{});
}

CellShape reported_cell_shape(int columns, int rows, int x_pixels, int y_pixels) {
    if (columns <= 0 || rows <= 0 || x_pixels <= 0 || y_pixels <= 0) return {};
    // x_pixels / columns by y_pixels / rows, without rounding either.
    return {std::int64_t{x_pixels} * rows, std::int64_t{y_pixels} * columns};
}

PictureArea fit_picture(int columns, int rows, CellShape cell) {
    // A half-block pixel is one cell wide and half a cell tall: the widest
    // 4:3 area the rows allow, then its height in half-block pixels, rounded.
    const int pixel_rows = 2 * rows;
    const auto widest = std::int64_t{rows} * cell.height * 4 / (3 * cell.width);
    const int width = static_cast<int>(std::min<std::int64_t>(columns, widest));
    const auto tallest = (std::int64_t{width} * cell.width * 6 + 2 * cell.height) / (4 * cell.height);
    const int height = static_cast<int>(std::min<std::int64_t>(pixel_rows, tallest));
    return {(columns - width) / 2, (pixel_rows - height) / 2, width, height};
}

void draw_cells(const IndexedPicture& picture, const PictureArea& area, CellGrid& grid) {
    std::fill(grid.cells.begin(), grid.cells.end(), Cell{});
    if (area.width <= 0 || area.height <= 0) return;
    std::vector<Span> columns(static_cast<std::size_t>(area.width));
    for (int u = 0; u < area.width; ++u) columns[u] = covered(u, area.width, picture.width);
    for (int v = 0; v < area.height; ++v) {
        const int pixel_row = area.top + v;
        if (pixel_row < 0 || pixel_row >= 2 * grid.rows) continue;
        const Span rows = covered(v, area.height, picture.height);
        for (int u = 0; u < area.width; ++u) {
            const int column = area.left + u;
            if (column < 0 || column >= grid.columns) continue;
            unsigned red = 0, green = 0, blue = 0, count = 0;
            for (int y = rows.first; y < rows.end; ++y) {
                const std::uint8_t* line = picture.entries + static_cast<std::size_t>(y) * picture.width;
                for (int x = columns[u].first; x < columns[u].end; ++x) {
                    const Rgb8& colour = (*picture.colours)[line[x]];
                    red += colour.red;
                    green += colour.green;
                    blue += colour.blue;
                    ++count;
                }
            }
            const Rgb8 average{static_cast<std::uint8_t>((red + count / 2) / count),
                               static_cast<std::uint8_t>((green + count / 2) / count),
                               static_cast<std::uint8_t>((blue + count / 2) / count)};
            Cell& cell = grid.at(column, pixel_row / 2);
            (pixel_row % 2 == 0 ? cell.upper : cell.lower) = average;
        }
    }
}

}  // namespace screen
