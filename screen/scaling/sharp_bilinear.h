// Sharp-bilinear scaling on the processor, for windows without a graphics
// processor: a picture of palette entries straight into 32-bit pixels of the
// window's area, with the row and column maps worked out once per size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "screen/scaling/picture_scaling.h"

namespace screen {

// The smallest rectangle that holds every entry in which two pictures of
// the given size differ; empty when they are the same.
PixelRect changed_box(const std::uint8_t* before, const std::uint8_t* after, PixelSize size);

class SharpBilinearScaler {
public:
    // For a source picture shown in an area of the given size.
    SharpBilinearScaler(PixelSize source, PixelSize area);

    PixelSize source() const { return source_; }
    PixelSize area() const { return area_; }

    // Scales source-sized entries, each shown as colours[entry], into the
    // area's rows, pitch_bytes apart from target. A colour is four 8-bit
    // channels in any order; each channel is blended on its own. Only the
    // part of the area that shows a source pixel of `changed` is drawn;
    // returns that part.
    PixelRect scale(const std::uint8_t* entries, const std::uint32_t* colours, std::uint32_t* target,
                    std::size_t pitch_bytes, PixelRect changed);
    PixelRect scale(const std::uint8_t* entries, const std::uint32_t* colours, std::uint32_t* target,
                    std::size_t pitch_bytes) {
        return scale(entries, colours, target, pitch_bytes, {0, 0, source_.width, source_.height});
    }
    // Draws again, row by row, only the runs of output pixels that show an
    // entry in which `after` differs from `before`, so that a target that
    // held the scaling of `before` holds that of `after`, as scale() would
    // draw it, with the same colours. A few scattered changes cost little
    // however far apart they are. Returns the smallest rectangle around
    // what was drawn; empty when nothing changed.
    PixelRect scale_changes(const std::uint8_t* before, const std::uint8_t* after, const std::uint32_t* colours,
                            std::uint32_t* target, std::size_t pitch_bytes);

private:
    // One output pixel along an axis: source pixel `first`, blended with the
    // next one by weight/256 (0: `first` alone).
    struct Tap {
        int first;
        std::uint32_t weight;
    };
    // The output pixels of one source pixel, side by side from `start`:
    // `alone` that show it alone, then `blended` that blend it with the
    // next one by `weights`. Samples fall more than half an upscaled pixel
    // apart, so at most two fall between two source pixels.
    struct ColumnGroup {
        int start, alone, blended;
        std::uint32_t weights[2];
    };
    // Nearest-neighbour to the largest whole multiple that fits, then
    // linear to the area: where the linear filter's sample falls between
    // two upscaled pixels of one source pixel, that pixel alone.
    static std::vector<Tap> taps(int source, int area);
    // The column groups, from the column taps.
    void plan_columns();
    // Columns [from, to) of one row.
    struct ColumnRun {
        int from, to;
    };
    // The output pixels [begin, end) that show a source pixel of [from, to).
    static std::pair<int, int> covering(const std::vector<Tap>& taps, int from, int to);
    // Output columns [begin, end) of a source row, from the row's entries,
    // into out (a kept row); may write a few more around them.
    void fill_row(const std::uint8_t* in, const std::uint32_t* colours, std::uint32_t* out, int begin, int end) const;
    // A changed source row at the area's width, in the output columns of
    // its own changed runs and its neighbours'.
    const std::uint32_t* changed_row(int row, const std::uint8_t* entries, const std::uint32_t* colours);
    // The changed runs of every source row, in the output columns that
    // show them, into changed_runs_, and those of each blended pair of rows
    // into drawn_runs_.
    void find_changed_runs(const std::uint8_t* before, const std::uint8_t* after);
    // Two lists of runs in order, in order from `into` on, joined where
    // they meet or overlap; returns the end of what it wrote.
    static ColumnRun* merge_runs(const ColumnRun* a, const ColumnRun* a_end, const ColumnRun* b, const ColumnRun* b_end,
                                 ColumnRun* into);
    // scale_changes where every source row that an output row blends is
    // shown alone in another: those rows are drawn first, at their own
    // changed runs, and the blended rows blend them as the target holds
    // them, so that no row is filled at its neighbours' runs.
    PixelRect redraw_alone_rows_first(const std::uint8_t* after, const std::uint32_t* colours, std::uint32_t* target,
                                      std::size_t pitch_bytes);
    // A source row at the area's width, output columns [begin, end), from
    // the two rows kept.
    const std::uint32_t* scaled_row(int row, const std::uint8_t* entries, const std::uint32_t* colours, int begin,
                                    int end);

    PixelSize source_, area_;
    std::vector<Tap> column_taps_, rows_;
    // One group per source column, and one past them at the area's width.
    std::vector<ColumnGroup> column_groups_;
    // The most output pixels of one source pixel: filling a row writes that
    // many for each (rounded up to 2, 4 or 8), and the next one's overwrite
    // the rest; the kept rows have room for them past the area's width.
    int widest_group_ = 0;
    // The area's width as a whole multiple of the source's, 1 to 5; 0 when
    // it is not one, and columns are blended.
    int whole_factor_ = 0;
    std::vector<std::uint32_t> kept_rows_[2];
    int kept_row_index_[2] = {-1, -1};
    // For each source column: the first output column that shows it, and
    // the first that shows only columns further right.
    std::vector<int> first_showing_, first_past_;
    // The output columns of source row y's changed runs, left to right, are
    // changed_runs_[row_runs_[y]] up to changed_runs_[row_runs_[y + 1]];
    // where y is blended with the next row, the runs of both are likewise
    // drawn_runs_[pair_runs_[y]] up to drawn_runs_[pair_runs_[y + 1]].
    // Past its end, drawn_runs_ keeps the room that earlier pictures needed.
    std::vector<ColumnRun> changed_runs_, drawn_runs_;
    std::vector<int> row_runs_, pair_runs_;
    // Whether an output row blends a source row with the next one.
    std::vector<bool> blended_with_next_;
    // For each source row, an output row that shows it alone; -1 if none.
    std::vector<int> alone_row_;
    // Whether every source row that an output row blends has one.
    bool blends_alone_rows_ = false;
};

}  // namespace screen
