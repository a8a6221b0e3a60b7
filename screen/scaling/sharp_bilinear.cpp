/*
 * Stretches a picture of palette entries to 32-bit pixels. The constructor works out, for the
 * output columns and rows, which source pixel they show and how much of the next one is mixed in.
 * For a changed rectangle, such as changed_box finds, scale looks up the output part it touches,
 * has scaled_row widen the source rows needed, and copies one or blends two of them into each
 * output row. The widened rows live in the object and are overwritten as scale goes, so one scaler
 * cannot serve two calls at once.
 */
#include "screen/scaling/sharp_bilinear.h"

#include <algorithm>
#include <cstring>

namespace screen {
namespace {

// Both colours' channels, two at a time in the gaps of a 32-bit word; the
// weights add up to 256, so no channel spills into the next.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    // The added 128 in each half rounds to nearest. The largest sum, 255 * 256 + 128 = 65408,
    // still fits its 16 bits.
    const std::uint32_t even = ((a & 0x00FF00FFU) * keep + (b & 0x00FF00FFU) * weight + 0x00800080U) >> 8;
    // No shift back here: these results already stand in the upper byte of each half, where the
    // channels belong, and the mask below drops the fractions.
    const std::uint32_t odd = (a >> 8 & 0x00FF00FFU) * keep + (b >> 8 & 0x00FF00FFU) * weight + 0x00800080U;
    return (even & 0x00FF00FFU) | (odd & 0xFF00FF00U);
}

// A row between two others, byte by byte (channel by channel): with a
// weight of 1 to 255 every sum fits 16 bits, which vector units multiply
// eight or sixteen at a time.
void blend_rows(const std::uint8_t* __restrict upper, const std::uint8_t* __restrict lower,
                std::uint8_t* __restrict out, std::size_t bytes, std::uint32_t weight) {
    const auto take = static_cast<std::uint16_t>(weight);
    const auto keep = static_cast<std::uint16_t>(256 - weight);
    for (std::size_t i = 0; i < bytes; ++i) {
        // With 100 above, 200 below and a weight of 64: 100 * 192 + 200 * 64 + 128 = 32128, which
        // gives 125.
        const auto sum = static_cast<std::uint16_t>(upper[i] * keep + lower[i] * take + 128);
        out[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

// Source pixels [from, to) of a row, each as `factor` output pixels: the
// whole-multiple widths, where no column is blended. A constant factor
// lets the compiler unroll the stores.
template <int factor>
void repeat_pixels(const std::uint8_t* in, const std::uint32_t* colours, std::uint32_t* out, int from, int to) {
    for (int x = from; x < to; ++x) {
        const std::uint32_t colour = colours[in[x]];
        // Positions count from the row's column 0, not from `from`, so the caller adds its own
        // left offset when reading.
        for (int k = 0; k < factor; ++k) out[x * factor + k] = colour;
    }
}

}  // namespace

PixelRect changed_box(const std::uint8_t* before, const std::uint8_t* after, PixelSize size) {
    const auto width = static_cast<std::size_t>(size.width);
    int left = size.width, right = 0, top = size.height, bottom = 0;
    for (int y = 0; y < size.height; ++y) {
        const std::uint8_t* old_row = before + static_cast<std::size_t>(y) * width;
        const std::uint8_t* new_row = after + static_cast<std::size_t>(y) * width;
        if (std::memcmp(old_row, new_row, width) == 0) continue;
        // The rows are known to differ, so both scans stop inside the row without a bounds check.
        // Equal rows must be skipped before this point.
        int first = 0, last = size.width - 1;
        while (old_row[first] == new_row[first]) ++first;
        while (old_row[last] == new_row[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    // With no differing row, top is still the height and bottom still 0.
    if (top >= bottom) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

SharpBilinearScaler::SharpBilinearScaler(PixelSize source, PixelSize area)
    : source_(source),
      area_(area),
      column_taps_(taps(source.width, area.width)),
      rows_(taps(source.height, area.height)),
      column_spans_(spans(column_taps_)) {
    for (std::vector<std::uint32_t>& row : kept_rows_) row.resize(static_cast<std::size_t>(area.width));
    const int factor = area.width / std::max(source.width, 1);
    // 320 to 960 gives 3. For 320 to 1440 the quotient is 4, but 4 * 320 is not 1440, so the
    // factor stays 0 and spans are used, as they are for multiples above 5.
    if (factor >= 1 && factor <= 5 && area.width == factor * source.width) whole_factor_ = factor;
}

// For 2 source pixels over 5 output pixels the factor is 2 and the upscaled width 4. The samples
// give pixel 0 twice, then {0, 128}, an even mix of 0 and 1, then pixel 1 twice.
std::vector<SharpBilinearScaler::Tap> SharpBilinearScaler::taps(int source, int area) {
    const std::int64_t factor = integer_upscale({source, 1}, {area, 1}).width / source;
    const std::int64_t upscaled = source * factor;
    std::vector<Tap> result(static_cast<std::size_t>(std::max(area, 0)));
    for (int i = 0; i < area; ++i) {
        // The sample of output pixel i in upscaled pixels, (i + 1/2) * upscaled
        // / area - 1/2, as the fraction numerator / (2 * area).
        const std::int64_t numerator = (2 * i + 1) * upscaled - area;
        const std::int64_t denominator = 2 * static_cast<std::int64_t>(area);
        // A sample left of the first pixel's centre has nothing to blend with and is held at that
        // pixel. The same is done at the far end, so first + 1 stays inside the source.
        std::int64_t whole = numerator <= 0 ? 0 : numerator / denominator;
        std::int64_t remainder = numerator <= 0 ? 0 : numerator % denominator;
        if (whole >= upscaled - 1) {
            whole = upscaled - 1;
            remainder = 0;
        }
        const auto first = static_cast<int>(whole / factor);
        // Adding area, half the denominator, rounds to the nearest 1/256, so the weight can come
        // out as 256.
        const auto weight = static_cast<std::uint32_t>((remainder * 256 + area) / denominator);
        const bool blended = remainder != 0 && (whole + 1) / factor != first;
        if (!blended || weight == 0) {
            result[static_cast<std::size_t>(i)] = {first, 0};
        } else if (weight == 256) {
            // A full weight is the next pixel alone, which keeps stored weights at 255 or less.
            result[static_cast<std::size_t>(i)] = {first + 1, 0};
        } else {
            result[static_cast<std::size_t>(i)] = {first, weight};
        }
    }
    return result;
}

std::vector<SharpBilinearScaler::Span> SharpBilinearScaler::spans(const std::vector<Tap>& taps) {
    std::vector<Span> result;
    for (const Tap& tap : taps) {
        // Blended pixels are not merged, even with equal neighbours: scaled_row steps one column
        // for such a span. The 5-pixel example becomes spans of 2, 1 and 2.
        if (tap.weight == 0 && !result.empty() && result.back().weight == 0 && result.back().first == tap.first) {
            ++result.back().count;
        } else {
            const int start = result.empty() ? 0 : result.back().start + result.back().count;
            result.push_back({start, tap.first, tap.weight, 1});
        }
    }
    return result;
}

std::pair<int, int> SharpBilinearScaler::covering(const std::vector<Tap>& taps, int from, int to) {
    const auto last_shown = [](const Tap& tap) { return tap.first + (tap.weight != 0 ? 1 : 0); };
    // Source positions do not decrease along the taps, so the matches are contiguous. A blended
    // tap also shows first + 1: in the 5-pixel example, a change in source pixel 1 alone covers
    // outputs 2 to 4.
    const auto begin = std::find_if(taps.begin(), taps.end(), [&](const Tap& tap) { return last_shown(tap) >= from; });
    const auto end = std::find_if(begin, taps.end(), [&](const Tap& tap) { return tap.first >= to; });
    return {static_cast<int>(begin - taps.begin()), static_cast<int>(end - taps.begin())};
}

const std::uint32_t* SharpBilinearScaler::scaled_row(int row, const std::uint8_t* entries,
                                                     const std::uint32_t* colours, int begin, int end) {
    for (int k = 0; k < 2; ++k) {
        // A kept row can be reused because begin and end stay the same throughout one scale call.
        if (kept_row_index_[k] == row) return kept_rows_[k].data();
    }
    // Rows are asked for top to bottom: the one further up is done with.
    const int k = kept_row_index_[0] < kept_row_index_[1] ? 0 : 1;
    // Replacing the lower index leaves intact the row that scale still holds as upper: with 3 and
    // 4 kept, asking for 5 overwrites 3.
    kept_row_index_[k] = row;
    std::uint32_t* out = kept_rows_[k].data();
    const std::uint8_t* in = entries + static_cast<std::size_t>(row) * static_cast<std::size_t>(source_.width);
    if (whole_factor_ != 0) {
        // Widened to whole source pixels: with factor 3, columns 4 to 7 become source pixels 1 and
        // 2, columns 3 to 8. The extra columns still lie within the kept row.
        const int from = begin / whole_factor_;
        const int to = (end + whole_factor_ - 1) / whole_factor_;
        switch (whole_factor_) {
            case 1: repeat_pixels<1>(in, colours, out, from, to); break;
            case 2: repeat_pixels<2>(in, colours, out, from, to); break;
            case 3: repeat_pixels<3>(in, colours, out, from, to); break;
            case 4: repeat_pixels<4>(in, colours, out, from, to); break;
            default: repeat_pixels<5>(in, colours, out, from, to); break;
        }
        return out;
    }
    // The span that holds `begin`, then span by span to `end`.
    auto span = std::upper_bound(column_spans_.begin(), column_spans_.end(), begin,
                                 [](int x, const Span& s) { return x < s.start; }) - 1;
    // The first span may start left of begin and the last may run past end, so x, not the span,
    // sets where filling starts and stops.
    for (int x = begin; x < end; ++span) {
        const std::uint32_t colour = colours[in[span->first]];
        if (span->weight != 0) {
            out[x++] = blend(colour, colours[in[span->first + 1]], span->weight);
            continue;
        }
        const int span_end = std::min(end, span->start + span->count);
        for (; x < span_end; ++x) out[x] = colour;
    }
    return kept_rows_[k].data();
}

PixelRect SharpBilinearScaler::scale(const std::uint8_t* entries, const std::uint32_t* colours,
                                     std::uint32_t* target, std::size_t pitch_bytes, PixelRect changed) {
    const auto [left, right] = covering(column_taps_, changed.x, changed.x + changed.width);
    const auto [top, bottom] = covering(rows_, changed.y, changed.y + changed.height);
    // The empty box that changed_box returns for equal pictures ends here, with nothing drawn.
    if (left >= right || top >= bottom) return {0, 0, 0, 0};
    // Entries, colours and the column range may differ from the last call, so rows kept from it
    // must not be reused.
    kept_row_index_[0] = kept_row_index_[1] = -1;
    const std::size_t row_bytes = static_cast<std::size_t>(right - left) * sizeof(std::uint32_t);
    // The pitch is in bytes and may exceed the pixels' width, so rows are stepped through a byte
    // pointer.
    auto* out = reinterpret_cast<unsigned char*>(target + left) + static_cast<std::size_t>(top) * pitch_bytes;
    for (int y = top; y < bottom; ++y, out += pitch_bytes) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        const std::uint32_t* upper = scaled_row(tap.first, entries, colours, left, right) + left;
        // An unblended row is copied without asking for the next one, which for the last source
        // row does not exist.
        if (tap.weight == 0) {
            std::memcpy(out, upper, row_bytes);
            continue;
        }
        const std::uint32_t* lower = scaled_row(tap.first + 1, entries, colours, left, right) + left;
        blend_rows(reinterpret_cast<const std::uint8_t*>(upper), reinterpret_cast<const std::uint8_t*>(lower), out,
                   row_bytes, tap.weight);
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace screen
