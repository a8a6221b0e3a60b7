/*
 * Draws a picture of 8-bit colour table entries as 32-bit pixels of another size, doing the
 * whole-multiple upscale and the linear filter in one step: an output row or column shows one
 * source line alone or a weighted blend of two neighbours. The constructor plans this once for a
 * pair of sizes. After that, scale() redraws what a given source rectangle touches, and
 * scale_changes() compares two pictures and redraws just the column runs that differ. Source rows
 * are widened by fill_row() into kept row buffers, then copied or blended into the target. Those
 * buffers and the run lists are shared by all calls, so one object must not draw on two threads at
 * once.
 */
#include "screen/scaling/sharp_bilinear.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace screen {
namespace {

// Both colours' channels, two at a time in the gaps of a 32-bit word; the
// weights add up to 256, so no channel spills into the next.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    // For a channel of 100 in a and 200 in b at weight 64: 100 * 192 + 200 * 64 + 128 = 32128, and
    // its high byte is 125. The 128 rounds to nearest. The largest sum, 255 * 256 + 128 = 65408,
    // still fits the 16 bits each channel has.
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t even = ((a & 0x00FF00FFU) * keep + (b & 0x00FF00FFU) * weight + 0x00800080U) >> 8;
    // These two channels are moved down before multiplying, which leaves each result in the high
    // byte of its half, where the channel belongs. So this word is only masked, while the even one
    // is shifted back.
    const std::uint32_t odd = (a >> 8 & 0x00FF00FFU) * keep + (b >> 8 & 0x00FF00FFU) * weight + 0x00800080U;
    return (even & 0x00FF00FFU) | (odd & 0xFF00FF00U);
}

// A row between two others. Four pixels at a time byte by byte (channel
// by channel): with a weight of 1 to 255 every sum fits 16 bits, which
// vector units multiply eight or sixteen at a time. The last few pixels as
// blend() does them, which gives the same bytes: the short runs of a few
// changed pixels are mostly such pixels, and mostly the same colour above
// and below, which blends to itself.
void blend_rows(const std::uint32_t* __restrict upper, const std::uint32_t* __restrict lower,
                std::uint32_t* __restrict out, std::size_t pixels, std::uint32_t weight) {
    // The rows must not overlap out, as __restrict promises the compiler. Callers come here only
    // for taps with a weight other than 0.
    const auto take = static_cast<std::uint16_t>(weight);
    const auto keep = static_cast<std::uint16_t>(256 - weight);
    const std::size_t blocks = pixels / 4;
    const auto* upper_bytes = reinterpret_cast<const std::uint8_t*>(upper);
    const auto* lower_bytes = reinterpret_cast<const std::uint8_t*>(lower);
    auto* out_bytes = reinterpret_cast<std::uint8_t*>(out);
    for (std::size_t block = 0; block < blocks; ++block) {
        for (std::size_t i = block * 16; i < block * 16 + 16; ++i) {
            const auto sum = static_cast<std::uint16_t>(upper_bytes[i] * keep + lower_bytes[i] * take + 128);
            out_bytes[i] = static_cast<std::uint8_t>(sum >> 8);
        }
    }
    for (std::size_t i = blocks * 4; i < pixels; ++i) {
        out[i] = upper[i] == lower[i] ? upper[i] : blend(upper[i], lower[i], weight);
    }
}

// Source pixels [from, to) of a row, each as `factor` output pixels: the
// whole-multiple widths, where no column is blended. A constant factor
// lets the compiler unroll the stores.
template <int factor>
void repeat_pixels(const std::uint8_t* in, const std::uint32_t* colours, std::uint32_t* out, int from, int to) {
    // x counts source pixels, so writing begins at out[from * factor], not at out[0]: out is the
    // start of the whole output row.
    for (int x = from; x < to; ++x) {
        const std::uint32_t colour = colours[in[x]];
        for (int k = 0; k < factor; ++k) out[x * factor + k] = colour;
    }
}

// Changed entries this close together in a row are drawn as one run: the
// few unchanged pixels between cost less than starting another run.
constexpr int run_gap = 8;

// The copy makes the load valid at any address. The result is only compared for equality, so byte
// order does not matter, but at least eight entries must remain in the row.
std::uint64_t eight_entries(const std::uint8_t* at) {
    std::uint64_t entries;
    std::memcpy(&entries, at, sizeof entries);
    return entries;
}

}  // namespace

// The smallest rectangle holding every entry that differs, or an empty one at 0, 0 if none does.
// Changes at (5, 2) and (9, 7) give x 5, y 2, width 5, height 6. Both pictures are stored without
// padding between rows.
PixelRect changed_box(const std::uint8_t* before, const std::uint8_t* after, PixelSize size) {
    const auto width = static_cast<std::size_t>(size.width);
    int left = size.width, right = 0, top = size.height, bottom = 0;
    for (int y = 0; y < size.height; ++y) {
        const std::uint8_t* old_row = before + static_cast<std::size_t>(y) * width;
        const std::uint8_t* new_row = after + static_cast<std::size_t>(y) * width;
        if (std::memcmp(old_row, new_row, width) == 0) continue;
        // The two searches below need no bounds check, because memcmp has just found a difference
        // in this row and both stop at it at the latest.
        int first = 0, last = size.width - 1;
        while (old_row[first] == new_row[first]) ++first;
        while (old_row[last] == new_row[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (top >= bottom) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

// Both sides of source must be at least 1, since taps() divides by them. An area side of zero
// gives no taps, and so nothing to draw.
SharpBilinearScaler::SharpBilinearScaler(PixelSize source, PixelSize area)
    : source_(source),
      area_(area),
      column_taps_(taps(source.width, area.width)),
      rows_(taps(source.height, area.height)) {
    // This has to come before the kept rows are sized, because it sets widest_group_, and after
    // the column taps are known.
    plan_columns();
    blended_with_next_.assign(static_cast<std::size_t>(std::max(source.height, 0)), false);
    alone_row_.assign(blended_with_next_.size(), -1);
    for (int y = 0; y < area.height; ++y) {
        const Tap& row = rows_[static_cast<std::size_t>(y)];
        // A tap with a weight always has a source row below it, because taps() gives the last one
        // no weight. That is why first + 1 can be used as an index here and later without a check.
        if (row.weight != 0) blended_with_next_[static_cast<std::size_t>(row.first)] = true;
        // If several output rows show the same source row alone, the last of them is remembered;
        // -1 means that none does.
        if (row.weight == 0) alone_row_[static_cast<std::size_t>(row.first)] = y;
    }
    // True when each blended output row can be made from two other output rows that show its
    // source rows unblended. scale_changes() then reads those back from the target instead of
    // widening rows a second time.
    blends_alone_rows_ = std::all_of(rows_.begin(), rows_.end(), [&](const Tap& row) {
        return row.weight == 0 || (alone_row_[static_cast<std::size_t>(row.first)] >= 0 &&
                                   alone_row_[static_cast<std::size_t>(row.first) + 1] >= 0);
    });
    for (std::vector<std::uint32_t>& row : kept_rows_) {
        // fill_row() stores a fixed number of pixels for every source pixel, so the last one may
        // write past the row's end. The extra room takes those stores: up to 8 for the constant
        // widths, otherwise the widest group.
        row.resize(static_cast<std::size_t>(std::max(area.width, 0) + std::max(widest_group_, 8)));
    }
    const int factor = area.width / std::max(source.width, 1);
    // At an exact multiple every sample falls on the centre of an upscaled pixel, so no column has
    // a weight and repeat_pixels() can do the row. Multiples above 5 leave whole_factor_ alone and
    // take the general path.
    if (factor >= 1 && factor <= 5 && area.width == factor * source.width) whole_factor_ = factor;
    // Both kinds of output column come in source order, so one pass finds
    // them for every source column.
    first_showing_.resize(static_cast<std::size_t>(std::max(source.width, 0)));
    // For a source column, the output columns from first_showing_ up to but not including
    // first_past_ are those that show it, alone or blended. With 2 columns scaled to 3, column 0
    // has 0 to 2 and column 1 has 1 to 3, both counting the blended middle one. When scaling down
    // the range can be empty.
    first_past_.resize(first_showing_.size());
    std::size_t showing = 0, past = 0;
    for (int column = 0; column < source.width; ++column) {
        while (showing < column_taps_.size() &&
               column_taps_[showing].first + (column_taps_[showing].weight != 0 ? 1 : 0) < column) {
            ++showing;
        }
        while (past < column_taps_.size() && column_taps_[past].first <= column) ++past;
        first_showing_[static_cast<std::size_t>(column)] = static_cast<int>(showing);
        first_past_[static_cast<std::size_t>(column)] = static_cast<int>(past);
    }
}

// For each output position, the first source position it shows and the weight, out of 256, of the
// one after it; weight 0 means it is shown alone. Scaling 2 to 3 gives {0, 0}, {0, 128}, {1, 0}.
// Integer fractions keep the result exact up to the final rounding of the weight.
std::vector<SharpBilinearScaler::Tap> SharpBilinearScaler::taps(int source, int area) {
    const std::int64_t factor = integer_upscale({source, 1}, {area, 1}).width / source;
    const std::int64_t upscaled = source * factor;
    std::vector<Tap> result(static_cast<std::size_t>(std::max(area, 0)));
    for (int i = 0; i < area; ++i) {
        // The sample of output pixel i in upscaled pixels, (i + 1/2) * upscaled
        // / area - 1/2, as the fraction numerator / (2 * area).
        const std::int64_t numerator = (2 * i + 1) * upscaled - area;
        const std::int64_t denominator = 2 * static_cast<std::int64_t>(area);
        // The first samples can lie left of the centre of the first pixel, which makes the
        // numerator negative. They are held at pixel 0, as there is nothing before it to blend
        // with.
        std::int64_t whole = numerator <= 0 ? 0 : numerator / denominator;
        std::int64_t remainder = numerator <= 0 ? 0 : numerator % denominator;
        // At or beyond the last upscaled pixel there is no next one, so the remainder is dropped.
        // Without this a tap could name a source position past the end.
        if (whole >= upscaled - 1) {
            whole = upscaled - 1;
            remainder = 0;
        }
        const auto first = static_cast<int>(whole / factor);
        // Adding area, half of the denominator, rounds the weight to the nearest. It can therefore
        // come out as 0 or 256, and both cases are stored below as a position shown alone.
        const auto weight = static_cast<std::uint32_t>((remainder * 256 + area) / denominator);
        // Two neighbouring upscaled pixels are often copies of the same source pixel, and blending
        // those changes nothing. With 320 scaled to 1440 the factor is 4: output pixel 3 lies
        // between upscaled pixels 2 and 3, both from source 0, so it stays unblended. Output pixel
        // 4 lies halfway between 3 and 4, so it gets {0, 128}.
        const bool blended = remainder != 0 && (whole + 1) / factor != first;
        if (!blended || weight == 0) {
            result[static_cast<std::size_t>(i)] = {first, 0};
        } else if (weight == 256) {
            result[static_cast<std::size_t>(i)] = {first + 1, 0};
        } else {
            result[static_cast<std::size_t>(i)] = {first, weight};
        }
    }
    return result;
}

void SharpBilinearScaler::plan_columns() {
    // Along a row the samples move right, so a source pixel's output
    // pixels come together: those that show it alone, then those where the
    // next one is blended in more and more.
    column_groups_.assign(static_cast<std::size_t>(std::max(source_.width, 0)) + 1, ColumnGroup{0, 0, 0, {0, 0}});
    std::size_t x = 0;
    for (int column = 0; column < source_.width; ++column) {
        ColumnGroup& group = column_groups_[static_cast<std::size_t>(column)];
        group.start = static_cast<int>(x);
        for (; x < column_taps_.size() && column_taps_[x].first == column && column_taps_[x].weight == 0; ++x) {
            ++group.alone;
        }
        // Two weights are enough. The whole multiple is the largest that fits, so samples lie more
        // than half an upscaled pixel apart, and at most two fall strictly between two neighbours.
        for (; x < column_taps_.size() && column_taps_[x].first == column && column_taps_[x].weight != 0 &&
               group.blended < 2;
             ++x) {
            group.weights[group.blended++] = column_taps_[x].weight;
        }
        widest_group_ = std::max(widest_group_, group.alone + group.blended);
    }
    column_groups_.back().start = static_cast<int>(x);
}

// The output positions, as begin and end, that show any source position in [from, to). A blended
// tap also counts for its second position: with 2 scaled to 3, source 1 alone gives [1, 3), which
// includes the blended output 1.
std::pair<int, int> SharpBilinearScaler::covering(const std::vector<Tap>& taps, int from, int to) {
    const auto last_shown = [](const Tap& tap) { return tap.first + (tap.weight != 0 ? 1 : 0); };
    const auto begin = std::find_if(taps.begin(), taps.end(), [&](const Tap& tap) { return last_shown(tap) >= from; });
    const auto end = std::find_if(begin, taps.end(), [&](const Tap& tap) { return tap.first >= to; });
    return {static_cast<int>(begin - taps.begin()), static_cast<int>(end - taps.begin())};
}

// Puts at least the output columns [begin, end) of one source row into out, which points at column
// 0. The range must not be empty. Whole groups are written, so pixels before begin get their
// proper colours too, while those past end may be overwritten with a wrong one. Several ranges of
// a row must therefore be filled from left to right.
void SharpBilinearScaler::fill_row(const std::uint8_t* in, const std::uint32_t* colours, std::uint32_t* out,
                                   int begin, int end) const {
    if (whole_factor_ != 0) {
        const int from = begin / whole_factor_;
        // Rounded up, so that a source pixel only partly inside the range is still drawn. With
        // factor 3, columns 4 to 8 excluded become source pixels 1 and 2, which write columns 3 to
        // 8.
        const int to = (end + whole_factor_ - 1) / whole_factor_;
        switch (whole_factor_) {
            case 1: repeat_pixels<1>(in, colours, out, from, to); break;
            case 2: repeat_pixels<2>(in, colours, out, from, to); break;
            case 3: repeat_pixels<3>(in, colours, out, from, to); break;
            case 4: repeat_pixels<4>(in, colours, out, from, to); break;
            default: repeat_pixels<5>(in, colours, out, from, to); break;
        }
        return;
    }
    const int first = column_taps_[static_cast<std::size_t>(begin)].first;
    const int last = column_taps_[static_cast<std::size_t>(end - 1)].first;
    const ColumnGroup* groups = column_groups_.data();
    const auto fill = [&](auto widest) {
        for (int column = first; column <= last; ++column) {
            const ColumnGroup& group = groups[column];
            const std::uint32_t colour = colours[in[column]];
            std::uint32_t* group_out = out + group.start;
            // This can run over into the next group, which the next pass of the loop then
            // overwrites. It also covers the blended pixels, so equal neighbours need no further
            // work.
            for (int k = 0; k < widest; ++k) group_out[k] = colour;
            if (group.blended == 0) continue;
            // Two equal colours blend to themselves.
            const std::uint32_t next = colours[in[column + 1]];
            if (next == colour) continue;
            group_out[group.alone] = blend(colour, next, group.weights[0]);
            if (group.blended == 2) group_out[group.alone + 1] = blend(colour, next, group.weights[1]);
        }
    };
    // A constant width lets the compiler unroll the stores.
    if (widest_group_ <= 2) {
        fill(std::integral_constant<int, 2>{});
    } else if (widest_group_ <= 4) {
        fill(std::integral_constant<int, 4>{});
    } else if (widest_group_ <= 8) {
        fill(std::integral_constant<int, 8>{});
    } else {
        fill(widest_group_);
    }
}

// Gives a source row at output width, filled within [begin, end) only. A row already kept is
// returned as it is, so the picture, colours and range must stay the same until the caller resets
// both indices to -1. The pointer holds until its buffer is taken for another row.
const std::uint32_t* SharpBilinearScaler::scaled_row(int row, const std::uint8_t* entries,
                                                     const std::uint32_t* colours, int begin, int end) {
    for (int k = 0; k < 2; ++k) {
        if (kept_row_index_[k] == row) return kept_rows_[k].data();
    }
    // Rows are asked for top to bottom: the one further up is done with.
    const int k = kept_row_index_[0] < kept_row_index_[1] ? 0 : 1;
    kept_row_index_[k] = row;
    fill_row(entries + static_cast<std::size_t>(row) * static_cast<std::size_t>(source_.width), colours,
             kept_rows_[k].data(), begin, end);
    return kept_rows_[k].data();
}

// Joins two ordered lists of runs into one ordered list whose runs neither overlap nor touch, and
// returns its end. {2, 5}, {9, 12} with {4, 7}, {12, 15} become {2, 7}, {9, 15}. The space at into
// must hold as many runs as both lists together.
SharpBilinearScaler::ColumnRun* SharpBilinearScaler::merge_runs(const ColumnRun* a, const ColumnRun* a_end,
                                                                const ColumnRun* b, const ColumnRun* b_end,
                                                                ColumnRun* into) {
    ColumnRun* const start = into;
    while (a != a_end || b != b_end) {
        const bool take_a = b == b_end || (a != a_end && a->from <= b->from);
        const ColumnRun run = take_a ? *a++ : *b++;
        // The runs before start belong to an earlier pair of rows, so the first run here must not
        // be joined to them.
        if (into != start && run.from <= into[-1].to) {
            into[-1].to = std::max(into[-1].to, run.to);
        } else {
            *into++ = run;
        }
    }
    return into;
}

// Does for scale_changes() what scaled_row() does for scale(), with the same choice of buffer, but
// fills only the columns that will be read. The rest of the buffer keeps old pixels, so callers
// may read it only within the runs of the output rows being drawn.
const std::uint32_t* SharpBilinearScaler::changed_row(int row, const std::uint8_t* entries,
                                                      const std::uint32_t* colours) {
    for (int k = 0; k < 2; ++k) {
        if (kept_row_index_[k] == row) return kept_rows_[k].data();
    }
    const int k = kept_row_index_[0] < kept_row_index_[1] ? 0 : 1;
    kept_row_index_[k] = row;
    // Every output row that shows this one shows it alone or blended with
    // a neighbour: the runs drawn in those rows are all it is asked for.
    // Those of the pair above hold its own; those of the row below are
    // joined to them on the way: a fill writes past its end, so the
    // runs are filled in order and apart.
    const auto row_index = static_cast<std::size_t>(row);
    const bool blended_above = row > 0 && blended_with_next_[row_index - 1];
    const bool blended_below = blended_with_next_[row_index];
    const ColumnRun* pairs = drawn_runs_.data();
    const ColumnRun* rows = changed_runs_.data();
    // A row blended both ways is read at the runs of three source rows: the pair with the row
    // above covers two of them, and the list below adds the third. A row blended one way needs
    // just that pair, and an unblended one just its own runs.
    const ColumnRun* first = blended_above ? pairs + pair_runs_[row_index - 1]
                             : blended_below ? pairs + pair_runs_[row_index]
                                             : rows + row_runs_[row_index];
    const ColumnRun* first_end = blended_above ? pairs + pair_runs_[row_index]
                                 : blended_below ? pairs + pair_runs_[row_index + 1]
                                                 : rows + row_runs_[row_index + 1];
    const ColumnRun* below = rows + row_runs_[row_index + 1];
    const ColumnRun* below_end = blended_above && blended_below ? rows + row_runs_[row_index + 2] : below;
    const std::uint8_t* in = entries + row_index * static_cast<std::size_t>(source_.width);
    std::uint32_t* const filled = kept_rows_[k].data();
    if (first == first_end && below == below_end) return filled;
    const auto next_run = [&] {
        const bool take_first = below == below_end || (first != first_end && first->from <= below->from);
        return take_first ? *first++ : *below++;
    };
    ColumnRun run = next_run();
    while (first != first_end || below != below_end) {
        const ColumnRun next = next_run();
        // Runs that touch are joined as well, which saves a separate fill for the second.
        if (next.from <= run.to) {
            run.to = std::max(run.to, next.to);
        } else {
            fill_row(in, colours, filled, run.from, run.to);
            run = next;
        }
    }
    fill_row(in, colours, filled, run.from, run.to);
    return filled;
}

// Lists, for each source row, the output columns in which it differs between the pictures. All
// rows share one vector: those of row y lie from row_runs_[y] up to row_runs_[y + 1], with one
// extra entry closing the last row. pair_runs_ divides drawn_runs_ in the same way.
void SharpBilinearScaler::find_changed_runs(const std::uint8_t* before, const std::uint8_t* after) {
    const int width = source_.width;
    changed_runs_.clear();
    row_runs_.resize(static_cast<std::size_t>(source_.height) + 1);
    for (int y = 0; y < source_.height; ++y) {
        row_runs_[static_cast<std::size_t>(y)] = static_cast<int>(changed_runs_.size());
        const std::uint8_t* old_row = before + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::uint8_t* new_row = after + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (std::memcmp(old_row, new_row, static_cast<std::size_t>(width)) == 0) continue;
        const std::size_t row_start = changed_runs_.size();
        int x = 0;
        for (;;) {
            while (x + 8 <= width && eight_entries(old_row + x) == eight_entries(new_row + x)) x += 8;
            while (x < width && old_row[x] == new_row[x]) ++x;
            if (x >= width) break;
            const int from = x;
            int last = x;
            // After a change at 10, one at 18 still joins the run and one at 19 begins another.
            // The loop then stops at 19 without comparing it, and the outer loop goes on from
            // there.
            for (++x; x < width && x - last <= run_gap; ++x) {
                if (old_row[x] != new_row[x]) last = x;
            }
            // In output columns: runs whose blended edges meet are one.
            const int begin = first_showing_[static_cast<std::size_t>(from)];
            const int end = first_past_[static_cast<std::size_t>(last)];
            // When scaling down, the changed columns may all be ones that no output column shows.
            if (begin >= end) continue;
            // The comparison with row_start keeps a run from being joined to the last one of the
            // row above.
            if (changed_runs_.size() > row_start && begin <= changed_runs_.back().to) {
                changed_runs_.back().to = std::max(changed_runs_.back().to, end);
            } else {
                changed_runs_.push_back({begin, end});
            }
        }
    }
    row_runs_[static_cast<std::size_t>(source_.height)] = static_cast<int>(changed_runs_.size());
    // The runs of each output row that blends two source rows, worked out
    // once for however many such rows there are.
    // Each row's runs go into at most two pairs.
    if (drawn_runs_.size() < 2 * changed_runs_.size()) drawn_runs_.resize(2 * changed_runs_.size());
    pair_runs_.resize(row_runs_.size());
    const ColumnRun* runs = changed_runs_.data();
    // The vector only grows, so its size says nothing about how much is in use; pair_runs_ does.
    // It must not be resized while drawn points into it.
    ColumnRun* drawn = drawn_runs_.data();
    for (int y = 0; y < source_.height; ++y) {
        const auto row = static_cast<std::size_t>(y);
        pair_runs_[row] = static_cast<int>(drawn - drawn_runs_.data());
        // Such a row keeps an empty range. Where the flag is set a next row exists, so row + 2
        // below is at most the closing entry.
        if (!blended_with_next_[row]) continue;
        drawn = merge_runs(runs + row_runs_[row], runs + row_runs_[row + 1], runs + row_runs_[row + 1],
                           runs + row_runs_[row + 2], drawn);
    }
    pair_runs_[static_cast<std::size_t>(source_.height)] = static_cast<int>(drawn - drawn_runs_.data());
}

// Brings a target that already shows before, in the same colours, up to after, and returns the
// rectangle enclosing what was drawn. Pixels outside the runs are left alone, so any other content
// in the target would stay. For a new palette or a fresh target, scale() is the one to use.
PixelRect SharpBilinearScaler::scale_changes(const std::uint8_t* before, const std::uint8_t* after,
                                             const std::uint32_t* colours, std::uint32_t* target,
                                             std::size_t pitch_bytes) {
    find_changed_runs(before, after);
    if (changed_runs_.empty()) return {0, 0, 0, 0};
    if (blends_alone_rows_) return redraw_alone_rows_first(after, colours, target, pitch_bytes);
    // Rows kept from before hold other pictures, or other columns.
    kept_row_index_[0] = kept_row_index_[1] = -1;
    int left = area_.width, right = 0, top = area_.height, bottom = 0;
    auto* out_row = reinterpret_cast<unsigned char*>(target);
    // Going from top to bottom matters: changed_row() gives up the upper of its two kept rows
    // whenever it needs room.
    for (int y = 0; y < area_.height; ++y, out_row += pitch_bytes) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        const auto row = static_cast<std::size_t>(tap.first);
        const ColumnRun* drawn = tap.weight == 0 ? changed_runs_.data() + row_runs_[row] : drawn_runs_.data() + pair_runs_[row];
        const ColumnRun* drawn_end =
            tap.weight == 0 ? changed_runs_.data() + row_runs_[row + 1] : drawn_runs_.data() + pair_runs_[row + 1];
        if (drawn == drawn_end) continue;
        // The runs are in order and apart.
        left = std::min(left, drawn->from);
        right = std::max(right, (drawn_end - 1)->to);
        top = std::min(top, y);
        bottom = y + 1;
        const std::uint32_t* upper_row = changed_row(tap.first, after, colours);
        auto* out = reinterpret_cast<std::uint32_t*>(out_row);
        if (tap.weight == 0) {
            for (; drawn != drawn_end; ++drawn) {
                std::memcpy(out + drawn->from, upper_row + drawn->from,
                            static_cast<std::size_t>(drawn->to - drawn->from) * sizeof(std::uint32_t));
            }
            continue;
        }
        const std::uint32_t* lower_row = changed_row(tap.first + 1, after, colours);
        for (; drawn != drawn_end; ++drawn) {
            blend_rows(upper_row + drawn->from, lower_row + drawn->from, out + drawn->from,
                       static_cast<std::size_t>(drawn->to - drawn->from), tap.weight);
        }
    }
    // Changes confined to source rows that no output row shows leave the rectangle unset.
    if (top >= bottom) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

// Draws the unblended output rows first and then makes the blended ones from them. The target must
// be readable and hold the earlier picture: where just one of the two source rows changed, the
// pixels of the other are taken from the target as they stood.
PixelRect SharpBilinearScaler::redraw_alone_rows_first(const std::uint8_t* after, const std::uint32_t* colours,
                                                       std::uint32_t* target, std::size_t pitch_bytes) {
    const auto row_at = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(target) +
                                                static_cast<std::size_t>(y) * pitch_bytes);
    };
    int left = area_.width, right = 0, top = area_.height, bottom = 0;
    const auto include = [&](int y, const ColumnRun* runs, const ColumnRun* runs_end) {
        // The runs are in order and apart.
        left = std::min(left, runs->from);
        right = std::max(right, (runs_end - 1)->to);
        top = std::min(top, y);
        // The second pass starts again at the top, so the bottom found by the first must not be
        // lowered.
        bottom = std::max(bottom, y + 1);
    };
    // The rows that show one source row alone: filled at its own changed
    // runs only, and then whole again in the target.
    std::uint32_t* const filled = kept_rows_[0].data();
    kept_row_index_[0] = kept_row_index_[1] = -1;
    for (int y = 0; y < area_.height; ++y) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        if (tap.weight != 0) continue;
        const auto row = static_cast<std::size_t>(tap.first);
        const ColumnRun* runs = changed_runs_.data() + row_runs_[row];
        const ColumnRun* runs_end = changed_runs_.data() + row_runs_[row + 1];
        if (runs == runs_end) continue;
        include(y, runs, runs_end);
        // Successive output rows often show the same source row, which is then widened only once.
        if (kept_row_index_[0] != tap.first) {
            kept_row_index_[0] = tap.first;
            const std::uint8_t* in = after + row * static_cast<std::size_t>(source_.width);
            for (const ColumnRun* run = runs; run != runs_end; ++run) fill_row(in, colours, filled, run->from, run->to);
        }
        std::uint32_t* out = row_at(y);
        for (const ColumnRun* run = runs; run != runs_end; ++run) {
            std::memcpy(out + run->from, filled + run->from,
                        static_cast<std::size_t>(run->to - run->from) * sizeof(std::uint32_t));
        }
    }
    // The blended rows, from those: their runs are those of both rows.
    for (int y = 0; y < area_.height; ++y) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        if (tap.weight == 0) continue;
        const auto row = static_cast<std::size_t>(tap.first);
        const ColumnRun* runs = drawn_runs_.data() + pair_runs_[row];
        const ColumnRun* runs_end = drawn_runs_.data() + pair_runs_[row + 1];
        if (runs == runs_end) continue;
        include(y, runs, runs_end);
        // These rows were finished in the first pass, which is why the two passes cannot be
        // merged: the lower one usually lies further down than y. Both are unblended rows, so
        // neither is the row being written, as blend_rows() requires.
        const std::uint32_t* upper = row_at(alone_row_[row]);
        const std::uint32_t* lower = row_at(alone_row_[row + 1]);
        std::uint32_t* out = row_at(y);
        for (const ColumnRun* run = runs; run != runs_end; ++run) {
            blend_rows(upper + run->from, lower + run->from, out + run->from,
                       static_cast<std::size_t>(run->to - run->from), tap.weight);
        }
    }
    if (top >= bottom) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

// Redraws every output pixel that shows a source pixel inside changed, including those blended
// with a neighbour outside it, and returns the rectangle drawn. It does not read the target, so
// its earlier content does not matter. colours needs an entry for every value that occurs in the
// picture.
PixelRect SharpBilinearScaler::scale(const std::uint8_t* entries, const std::uint32_t* colours,
                                     std::uint32_t* target, std::size_t pitch_bytes, PixelRect changed) {
    const auto [left, right] = covering(column_taps_, changed.x, changed.x + changed.width);
    const auto [top, bottom] = covering(rows_, changed.y, changed.y + changed.height);
    if (left >= right || top >= bottom) return {0, 0, 0, 0};
    // The kept rows may come from another picture, palette or column range, and scaled_row()
    // checks only the row number.
    kept_row_index_[0] = kept_row_index_[1] = -1;
    const std::size_t row_bytes = static_cast<std::size_t>(right - left) * sizeof(std::uint32_t);
    // pitch_bytes is the distance between rows in bytes and may exceed the width of the area, so
    // rows are stepped as bytes and pixels as 32-bit words.
    auto* out = reinterpret_cast<unsigned char*>(target + left) + static_cast<std::size_t>(top) * pitch_bytes;
    for (int y = top; y < bottom; ++y, out += pitch_bytes) {
        const Tap& tap = rows_[static_cast<std::size_t>(y)];
        const std::uint32_t* upper = scaled_row(tap.first, entries, colours, left, right) + left;
        if (tap.weight == 0) {
            std::memcpy(out, upper, row_bytes);
            continue;
        }
        const std::uint32_t* lower = scaled_row(tap.first + 1, entries, colours, left, right) + left;
        blend_rows(upper, lower, reinterpret_cast<std::uint32_t*>(out), static_cast<std::size_t>(right - left),
                   tap.weight);
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace screen
