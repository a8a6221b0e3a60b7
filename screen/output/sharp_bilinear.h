// Sharp-bilinear scaling on the processor, for windows without a graphics
// processor: a picture of palette entries straight into 32-bit pixels of the
// window's area, with the row and column maps worked out once per size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "screen/output/picture_scaling.h"

namespace screen {

class SharpBilinearScaler {
public:
    // For a source picture shown in an area of the given size.
    SharpBilinearScaler(PixelSize source, PixelSize area);

    PixelSize source() const { return source_; }
    PixelSize area() const { return area_; }

    // Scales source-sized entries, each shown as colours[entry], into the
    // area's rows, pitch_bytes apart from target. A colour is four 8-bit
    // channels in any order; each channel is blended on its own.
    void scale(const std::uint8_t* entries, const std::uint32_t* colours, std::uint32_t* target,
               std::size_t pitch_bytes);

private:
    // One output pixel along an axis: source pixel `first`, blended with the
    // next one by weight/256 (0: `first` alone).
    struct Tap {
        int first;
        std::uint32_t weight;
    };
    // Output pixels side by side that show one source pixel alone, or a
    // single blended one: how a row is filled.
    struct Span {
        int first;
        std::uint32_t weight;
        int count;
    };
    // Nearest-neighbour to the largest whole multiple that fits, then
    // linear to the area: where the linear filter's sample falls between
    // two upscaled pixels of one source pixel, that pixel alone.
    static std::vector<Tap> taps(int source, int area);
    static std::vector<Span> spans(const std::vector<Tap>& taps);
    // A source row at the area's width, from the two rows kept.
    const std::uint32_t* scaled_row(int row, const std::uint8_t* entries, const std::uint32_t* colours);

    PixelSize source_, area_;
    std::vector<Span> columns_;
    std::vector<Tap> rows_;
    std::vector<std::uint32_t> kept_rows_[2];
    int kept_row_index_[2] = {-1, -1};
};

}  // namespace screen
