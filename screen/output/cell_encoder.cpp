// A changed cell costs its character (three bytes for the upper half block,
// one for a space when both halves have one colour), plus the colours that
// differ from the last ones set, plus a cursor move when it does not follow
// the last cell written on its row.
#include "screen/output/cell_encoder.h"

namespace screen {
namespace {

constexpr const char* upper_half_block = "\xE2\x96\x80";

void append_number(std::string& out, unsigned value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (length > 0) out += digits[--length];
}

void append_colour(std::string& out, const char* layer, const Rgb8& colour) {
    out += layer;
    append_number(out, colour.red);
    out += ';';
    append_number(out, colour.green);
    out += ';';
    append_number(out, colour.blue);
}

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void write(int column, int row, const Cell& cell) {
        move_to(column, row);
        const bool solid = cell.upper == cell.lower;
        const bool set_foreground = !solid && (!foreground_known_ || foreground_ != cell.upper);
        const bool set_background = !background_known_ || background_ != cell.lower;
        if (set_foreground || set_background) {
            out_ += "\x1b[";
            if (set_foreground) append_colour(out_, "38;2;", cell.upper);
            if (set_foreground && set_background) out_ += ';';
            if (set_background) append_colour(out_, "48;2;", cell.lower);
            out_ += 'm';
            if (set_foreground) {
                foreground_ = cell.upper;
                foreground_known_ = true;
            }
            background_ = cell.lower;
            background_known_ = true;
        }
        out_ += solid ? " " : upper_half_block;
        ++column_;
    }

private:
    void move_to(int column, int row) {
        if (row == row_ && column == column_) return;
        out_ += "\x1b[";
        if (row == row_ && column > column_) {
            if (column - column_ > 1) append_number(out_, static_cast<unsigned>(column - column_));
            out_ += 'C';
        } else {
            append_number(out_, static_cast<unsigned>(row + 1));
            out_ += ';';
            append_number(out_, static_cast<unsigned>(column + 1));
            out_ += 'H';
        }
        row_ = row;
        column_ = column;
    }

    std::string& out_;
    // Unknown at first. After the last column the cursor waits at the edge,
    // which a cursor move handles as well as any other position.
    int row_ = -1, column_ = -1;
    bool foreground_known_ = false, background_known_ = false;
    Rgb8 foreground_{}, background_{};
};

}  // namespace

void encode_changes(const CellGrid& shown, const CellGrid& wanted, std::string& out) {
    const bool redraw = shown.columns != wanted.columns || shown.rows != wanted.rows;
    Writer writer(out);
    for (int row = 0; row < wanted.rows; ++row) {
        for (int column = 0; column < wanted.columns; ++column) {
            const Cell& cell = wanted.at(column, row);
            if (redraw || !(shown.at(column, row) == cell)) writer.write(column, row, cell);
        }
    }
}

}  // namespace screen
