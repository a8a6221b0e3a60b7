/*
 * Copies the screen's current pixels and the palette entries they need into a self-contained
 * picture, reading the screen without changing it.
 */
#include "web/page_picture.h"

namespace web {
namespace {

void add_entry(std::vector<std::uint8_t>& palette, screen::Rgb rgb) {
    palette.insert(palette.end(), {rgb.red, rgb.green, rgb.blue});
}

}  // namespace

PagePicture take_page_picture(const screen::Screen& screen) {
    PagePicture picture;
    const screen::ScreenMode mode = screen.mode();
    // Leaves before the geometry lookup, with both vectors empty.
    if (mode == screen::ScreenMode::TextMode) return picture;
    const screen::ModeGeometry geometry = screen::geometry_of(mode);
    picture.width = geometry.width;
    picture.height = geometry.height;
    // The cast comes first so that the product is computed as size_t.
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) picture.pixels[y * picture.width + x] = screen.pixel(x, y);
    }
    if (mode == screen::ScreenMode::Mode11) {
        // Order matters: entry 15 lands in bytes 3 to 5, where index 1 looks.
        add_entry(picture.palette, screen.palette_entry(0));
        add_entry(picture.palette, screen.palette_entry(15));
    } else {
        for (int i = 0; i < 256; ++i) add_entry(picture.palette, screen.palette_entry(i));
    }
    return picture;
}

}  // namespace web
