// scaled_picture PICTURE.png WIDTH HEIGHT: an indexed screenshot scaled to
// WIDTH x HEIGHT by the window's sharp-bilinear scaler, written to standard
// output as 8-bit RGB rows: what the page tests hold a browser's drawing of
// the same picture against.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "screen/scaling/sharp_bilinear.h"

int main(int argc, char** argv) {
    const int width = argc == 4 ? std::atoi(argv[2]) : 0;
    const int height = argc == 4 ? std::atoi(argv[3]) : 0;
    if (width < 1 || height < 1) {
        std::fprintf(stderr, "usage: scaled_picture PICTURE.png WIDTH HEIGHT\n");
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, argv[1]) == 0) {
        std::fprintf(stderr, "scaled_picture: %s: %s\n", argv[1], image.message);
        return 1;
    }
    // Palette entries as the picture has them, and the palette as RGBA
    // words in memory order, which the scaler blends channel by channel.
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    std::vector<std::uint8_t> entries(PNG_IMAGE_SIZE(image));
    std::vector<std::uint32_t> colours(256, 0);
    if (png_image_finish_read(&image, nullptr, entries.data(), 0, colours.data()) == 0) {
        std::fprintf(stderr, "scaled_picture: %s: %s\n", argv[1], image.message);
        return 1;
    }
    const screen::PixelSize source{static_cast<int>(image.width), static_cast<int>(image.height)};
    std::vector<std::uint32_t> scaled(static_cast<std::size_t>(width) * height);
    screen::SharpBilinearScaler(source, {width, height})
        .scale(entries.data(), colours.data(), scaled.data(), static_cast<std::size_t>(width) * 4);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(scaled.size() * 3);
    for (const std::uint32_t& pixel : scaled) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&pixel);
        rgb.insert(rgb.end(), bytes, bytes + 3);
    }
    return std::fwrite(rgb.data(), 1, rgb.size(), stdout) == rgb.size() ? 0 : 1;
}
