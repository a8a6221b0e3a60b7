// Programs on a pseudo-terminal, typed at as a user types: which keys end a
// run and which the PC ignores, and where the picture lies on a terminal
// whose cells are not twice as tall as wide.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "screen/output/half_block_picture.h"
#include "tests/support/pty_program.h"
#include "tests/support/run_process.h"

namespace screen {
void PrintTo(const PictureArea& area, std::ostream* out) {
    *out << "{" << area.left << ", " << area.top << ", " << area.width << ", " << area.height << "}";
}
}  // namespace screen

namespace {

using screen::Cell;
using screen::CellGrid;
using screen::Rgb8;

constexpr const char* picture_shown = "\x1b[?1049h";
constexpr const char* left_picture = "\x1b[?1049l";

// The cells the terminal shows after these bytes, as far as the terminal
// output writes them: cursor positions and forward moves, 24-bit colours,
// the upper half block and the space. Other sequences are skipped.
CellGrid replay(const std::string& bytes, int columns, int rows) {
    CellGrid grid;
    grid.resize(columns, rows);
    int column = 0, row = 0;
    Rgb8 foreground{}, background{};
    const auto put = [&](bool upper_half) {
        if (column < columns && row < rows) grid.at(column, row) = upper_half ? Cell{foreground, background} : Cell{background, background};
        ++column;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
            if (end >= bytes.size()) break;
            std::vector<int> params;
            std::string number;
            for (std::size_t k = i + 2; k <= end; ++k) {
                if (bytes[k] >= '0' && bytes[k] <= '9') {
                    number += bytes[k];
                } else {
                    params.push_back(number.empty() ? 0 : std::stoi(number));
                    number.clear();
                }
            }
            switch (bytes[end]) {
                case 'H': row = std::max(params[0], 1) - 1, column = params.size() > 1 ? std::max(params[1], 1) - 1 : 0; break;
                case 'C': column += std::max(params[0], 1); break;
                case 'm':
                    for (std::size_t p = 0; p + 4 < params.size(); ++p) {
                        if ((params[p] == 38 || params[p] == 48) && params[p + 1] == 2) {
                            const Rgb8 colour{static_cast<std::uint8_t>(params[p + 2]), static_cast<std::uint8_t>(params[p + 3]),
                                              static_cast<std::uint8_t>(params[p + 4])};
                            (params[p] == 38 ? foreground : background) = colour;
                            p += 4;
                        }
                    }
                    break;
                default: break;
            }
            i = end + 1;
        } else if (bytes.compare(i, 3, "\xE2\x96\x80") == 0) {
            put(true);
            i += 3;
        } else {
            if (bytes[i] == ' ') put(false);
            ++i;
        }
    }
    return grid;
}

// The smallest rectangle of half-block pixels holding every white one, and
// whether every pixel inside it is white.
struct WhiteArea {
    screen::PictureArea area;
    bool solid;
};

WhiteArea white_area(const CellGrid& grid) {
    constexpr Rgb8 white{255, 255, 255};
    int left = grid.columns, top = 2 * grid.rows, right = -1, bottom = -1, count = 0;
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            const Cell& cell = grid.at(column, row);
            for (const auto& [half, colour] : {std::pair{0, cell.upper}, std::pair{1, cell.lower}}) {
                if (!(colour == white)) continue;
                const int y = 2 * row + half;
                left = std::min(left, column), right = std::max(right, column);
                top = std::min(top, y), bottom = std::max(bottom, y);
                ++count;
            }
        }
    }
    const screen::PictureArea area{left, top, right - left + 1, bottom - top + 1};
    return {area, count == area.width * area.height};
}

TEST(PtyRun, ThePictureIsFourByThreeOnTheTerminalsOwnCellShape) {
    const e2e::PtySize size{100, 40, 800, 680};
    e2e::PtyProgram program(e2e::probe_path("stop_probe"), {"white-until-key"}, {{"SCREEN_OUTPUT", "terminal"}}, size);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.wait_for_output(picture_shown, 10)) << program.errors();
    const screen::PictureArea expected = {0, 4, 100, 71};  // 800 x 603.5 pixels on 8 x 17 cells
    ASSERT_EQ(expected, screen::fit_picture(100, 40, screen::reported_cell_shape(100, 40, 800, 680)));
    // The first frame draws every cell, the later ones only what changed:
    // wait for the whole of the first.
    WhiteArea shown{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string drawn = program.output();
        shown = white_area(replay(drawn.substr(drawn.find(picture_shown)), size.columns, size.rows));
    } while (!(shown.solid && shown.area == expected) && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(shown.area, expected);
    EXPECT_TRUE(shown.solid);
    program.type("x");
    EXPECT_EQ(program.wait_for_exit(10), 0) << program.errors();
    EXPECT_EQ(program.errors(), "");
}

// On the virtual clock no refresh comes while the program waits for its
// standard input, yet a resized terminal gets the whole picture again, in
// its new size, at once.
TEST(PtyRun, AResizedTerminalIsRedrawnWhileTheProgramWaitsOnTheVirtualClock) {
    e2e::PtyProgram program(e2e::probe_path("stop_probe"), {"white-until-key"},
                            {{"SCREEN_OUTPUT", "terminal"}, {"SCREEN_CLOCK", "virtual"}}, {80, 24},
                            e2e::PtyProgram::Errors::pipe, e2e::PtyProgram::Input::pipe);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.wait_for_output(picture_shown, 10)) << program.errors();
    // The first picture written whole, with the program waiting since.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t before_resize = program.output().size();
    const e2e::PtySize size{100, 40};
    program.resize(size);
    const screen::PictureArea expected = screen::fit_picture(100, 40, screen::reported_cell_shape(100, 40, 0, 0));
    WhiteArea shown{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = white_area(replay(program.output().substr(before_resize), size.columns, size.rows));
    } while (!(shown.solid && shown.area == expected) && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(shown.area, expected);
    EXPECT_TRUE(shown.solid);
    program.close_input();
    EXPECT_EQ(program.wait_for_exit(10), 0) << program.errors();
}

// The lines a run ends with on standard error, there the terminal too,
// come after the terminal's own screen is back, where they stay readable.
TEST(PtyRun, EndOfRunMessagesComeAfterTheTerminalsScreenIsBack) {
    if (!SCREEN_RECORDING) GTEST_SKIP() << "this build has no recording";
    char pattern[] = "/tmp/pty_run.XXXXXX";
    const std::string directory = mkdtemp(pattern);
    e2e::PtyProgram program(e2e::program_path("quellmar"), {},
                            {{"SCREEN_OUTPUT", "terminal"}, {"SCREEN_FRAMES", "5"}, {"SCREEN_RECORD", directory + "/run.gif"}},
                            {80, 24}, e2e::PtyProgram::Errors::terminal);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_for_exit(30), 0);
    const std::string out = program.output();
    const std::size_t screen_back = out.rfind(left_picture);
    const std::size_t message = out.rfind("recorded ");
    ASSERT_NE(screen_back, std::string::npos) << out;
    ASSERT_NE(message, std::string::npos) << out;
    EXPECT_LT(screen_back, message);
    std::filesystem::remove_all(directory);
}

// A terminal that stops reading at the end of a run, for longer than the
// end waits for it, still gets its own screen and cursor back once it
// reads on.
TEST(PtyRun, AStalledTerminalGetsItsScreenBackOnceItReadsOn) {
    e2e::PtyProgram program(e2e::program_path("quellmar"), {}, {{"SCREEN_OUTPUT", "terminal"}}, {200, 60});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.wait_for_output(picture_shown, 10)) << program.errors();
    program.stall();
    // Frames fill what the terminal holds unread.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    program.type("x");
    std::this_thread::sleep_for(std::chrono::seconds(5));
    program.read_on();
    EXPECT_EQ(program.wait_for_exit(10), 0) << program.errors();
    const std::string out = program.output();
    const std::size_t screen_back = out.rfind(left_picture);
    ASSERT_NE(screen_back, std::string::npos) << "the alternate screen is still up";
    EXPECT_LT(out.rfind(picture_shown), screen_back);
    EXPECT_LT(out.rfind("\x1b[?25l"), out.rfind("\x1b[?25h")) << "the cursor is still hidden";
    EXPECT_EQ(program.errors(), "");
}

struct KeyCase {
    const char* what;
    const char* ending_bytes;
};

class PtyKeys : public ::testing::TestWithParam<KeyCase> {};

// A paced run of a demo: the keys the PC ignores leave it running, a key
// it reports ends it normally.
TEST_P(PtyKeys, IgnoredKeysLeaveTheRunAndAReportedKeyEndsIt) {
    e2e::PtyProgram program(e2e::program_path("quellmar"), {}, {{"SCREEN_OUTPUT", "terminal"}}, {80, 24});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.wait_for_output(picture_shown, 10)) << program.errors();
    const std::string too_long = "\x1b[" + std::string(30, '1') + "A";
    for (const char* ignored : {"\x1b[1;7H", "\x1b\x1b", too_long.c_str()}) {
        program.type(ignored);
        // Longer than the Esc timeout and many frames.
        EXPECT_EQ(program.wait_for_exit(0.4), std::nullopt) << "ended by " << testing::PrintToString(std::string(ignored));
    }
    program.type(GetParam().ending_bytes);
    EXPECT_EQ(program.wait_for_exit(10), 0) << program.errors();
    EXPECT_EQ(program.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(EndingKeys, PtyKeys,
                         ::testing::Values(KeyCase{"AltShift1", "\x1b!"}, KeyCase{"ShiftF3", "\x1b[25~"},
                                           KeyCase{"OWithStroke", "\xc3\xb8"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
