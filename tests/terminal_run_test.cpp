// Programs run on a terminal, in tmux: the picture they show in 24-bit colour
// at two terminal sizes, how they end, and that the terminal is left as it
// was (its modes, its screen, its cursor).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "orbelune/rotating_palette.h"
#include "screen/capture/screenshot.h"
#include "screen/output/half_block_picture.h"
#include "vga_demos/screen.h"
#include "tests/support/run_process.h"

namespace {

using screen::Cell;
using screen::CellGrid;
using screen::Rgb8;

// Runs a shell command and returns its standard output, read to the end, so it blocks until the
// command has closed it. The exit status is dropped, and a command that could not be started gives
// "" like one that printed nothing.
std::string run_command(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

// A missing file reads as "", just like an empty one, so a caller that needs the difference has to
// check that the file exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The condition is tried before the clock is looked at, so it runs at least once, and once more
// after the last sleep. A slow condition is not cut short.
bool wait_for(const std::function<bool()>& condition, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The cells of a `tmux capture-pane -e -N` text: "▀" is (foreground,
// background), any other character both halves in the background colour.
// Colours carry over from one line to the next, as tmux writes only their
// changes. A colour left at the terminal's default is marked as such.
struct CapturedGrid {
    CellGrid grid;
    bool complete = true;  // every row had all its cells, all in 24-bit colour
};

// Marks a half whose colour was never set or was reset to the default. A picture that really used
// 1,2,3 would be taken for one with gaps, so no checked picture may contain it.
constexpr Rgb8 unknown_colour{1, 2, 3};

CapturedGrid parse_capture(const std::string& text, int columns, int rows) {
    CapturedGrid captured;
    captured.grid.resize(columns, rows);
    std::istringstream lines(text);
    std::string line;
    Rgb8 foreground = unknown_colour, background = unknown_colour;
    for (int row = 0; row < rows; ++row) {
        if (!std::getline(lines, line)) {
            captured.complete = false;
            break;
        }
        int column = 0;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // An escape with ESC [ is read as a colour sequence up to its m. Without an m the
                // rest of the line is dropped, and the row counts as incomplete if cells are
                // missing by then.
                const std::size_t end = line.find('m', i);
                if (end == std::string::npos) break;
                std::vector<int> params;
                std::istringstream list(line.substr(i + 2, end - i - 2));
                // Terminals read an empty parameter as 0 and an empty list as a reset, so ESC[m
                // means the same as ESC[0m.
                for (std::string param; std::getline(list, param, ';');) params.push_back(param.empty() ? 0 : std::stoi(param));
                if (params.empty()) params.push_back(0);
                for (std::size_t p = 0; p < params.size(); ++p) {
                    // Takes the 24-bit form: 38;2;10;20;30 sets the foreground to 10,20,30. The
                    // jump by 4, with the loop's own step, passes all five numbers; otherwise the
                    // zeros of 38;2;0;0;0 would be read as resets.
                    if ((params[p] == 38 || params[p] == 48) && p + 4 < params.size() && params[p + 1] == 2) {
                        const Rgb8 colour{static_cast<std::uint8_t>(params[p + 2]), static_cast<std::uint8_t>(params[p + 3]),
                                          static_cast<std::uint8_t>(params[p + 4])};
                        (params[p] == 38 ? foreground : background) = colour;
                        p += 4;
                    } else if (params[p] == 0) {
                        foreground = background = unknown_colour;
                    } else if (params[p] == 39) {
                        foreground = unknown_colour;
                    } else if (params[p] == 49) {
                        background = unknown_colour;
                    }
                }
                i = end + 1;
                continue;
            }
            const bool upper_half = line.compare(i, 3, "\xE2\x96\x80") == 0;
            const auto lead = static_cast<unsigned char>(line[i]);
            // Steps over one whole UTF-8 character, whose lead byte tells its length, so that a
            // character counts as one column however many bytes it has. Stepping by bytes would
            // shift the rest of the row.
            i += upper_half ? 3 : lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // Characters beyond the width are counted but not stored, which keeps the grid from
            // being written outside its size.
            if (column < columns) {
                captured.grid.at(column, row) = upper_half ? Cell{foreground, background} : Cell{background, background};
                const Cell& cell = captured.grid.at(column, row);
                // The foreground matters only for a half block, since other characters put the
                // background in both halves.
                if (cell.upper == unknown_colour || cell.lower == unknown_colour) captured.complete = false;
            }
            ++column;
        }
        // The capture is taken with -N, which keeps trailing spaces, so a short line really lacks
        // cells.
        if (column < columns) captured.complete = false;
    }
    return captured;
}

// Why the captured picture is not the program's, "" when it is.
using PictureCheck = std::string (*)(const CapturedGrid& captured);

// orbelune: its pattern in the colours of some rotation of its palette. A
// capture may catch a frame half written, so the cells that do not show one
// rotation must all show one other.
std::string check_orbelune(const CapturedGrid& captured) {
    if (!captured.complete) return "the capture has cells without 24-bit colours";
    const CellGrid& grid = captured.grid;
    std::vector<std::uint8_t> entries(320 * 200);
    for (int y = 0; y < 200; ++y) {
        // The pattern uses entries 1 to 128 and leaves the bottom eight rows at 0. At x = 5, y = 3
        // it gives (5 ^ 3) & 127 = 6, so entry 7.
        for (int x = 0; x < 320; ++x) entries[y * 320 + x] = static_cast<std::uint8_t>(y < 192 ? ((x ^ y) & 127) + 1 : 0);
    }
    orbelune::RotatingPalette generator;
    Rgb8 table[128];
    for (int q = 0; q < 128; ++q) {
        // Three components in a row make one colour: q = 2 takes components 6, 7 and 8 as red,
        // green and blue. The highest index is 3 * 127 + 2 = 383.
        const auto n = static_cast<std::int16_t>(3 * q);
        table[q] = {screen::eight_bit_component(static_cast<std::uint8_t>(generator.palette_component(n))),
                    screen::eight_bit_component(static_cast<std::uint8_t>(generator.palette_component(n + 1))),
                    screen::eight_bit_component(static_cast<std::uint8_t>(generator.palette_component(n + 2)))};
    }
    const screen::PictureArea area = screen::fit_picture(grid.columns, grid.rows);
    std::vector<std::vector<bool>> matches(128, std::vector<bool>(grid.cells.size()));
    std::vector<int> counts(128);
    for (int rotation = 0; rotation < 128; ++rotation) {
        std::array<Rgb8, 256> colours{};
        for (int entry = 0; entry < 256; ++entry) {
            const screen::Rgb rgb = screen::default_palette[entry];
            // Entries 1 to 128 take the table shifted by the rotation and wrapped: rotation 5
            // gives entry 125 the colour (5 + 125 - 1) & 127 = 1 of the table. Entry 0 and those
            // above 128 keep their default colours in every rotation.
            colours[entry] = entry >= 1 && entry <= 128 ? table[(rotation + entry - 1) & 127]
                                                        : Rgb8{screen::eight_bit_component(rgb.red),
                                                               screen::eight_bit_component(rgb.green),
                                                               screen::eight_bit_component(rgb.blue)};
        }
        CellGrid expected;
        expected.resize(grid.columns, grid.rows);
        screen::draw_cells({320, 200, entries.data(), &colours}, area, expected);
        for (std::size_t i = 0; i < grid.cells.size(); ++i) {
            // Cells are compared exactly, without a tolerance, as the expected ones are computed
            // for the same grid size and picture area. Each rotation keeps its own flags because
            // the search for the second one needs to know which cells matched, not just how many.
            matches[rotation][i] = expected.cells[i] == grid.cells[i];
            counts[rotation] += matches[rotation][i];
        }
    }
    // Of rotations with equal counts the lowest is taken.
    const int first = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    int second = first, second_count = -1;
    for (int rotation = 0; rotation < 128; ++rotation) {
        if (rotation == first) continue;
        int count = 0;
        // The second rotation is the one that explains most of the cells the first leaves over,
        // not the one with the next highest total. Cells that look alike in every rotation, such
        // as those of entry 0, would raise that total without explaining anything.
        for (std::size_t i = 0; i < grid.cells.size(); ++i) count += !matches[first][i] && matches[rotation][i];
        if (count > second_count) second = rotation, second_count = count;
    }
    int unmatched = 0;
    for (std::size_t i = 0; i < grid.cells.size(); ++i) unmatched += !matches[first][i] && !matches[second][i];
    if (unmatched == 0 && counts[first] * 2 >= static_cast<int>(grid.cells.size())) return "";
    return std::to_string(unmatched) + " of " + std::to_string(grid.cells.size()) +
           " cells show neither rotation " + std::to_string(first) + " nor " + std::to_string(second);
}

// quellmar: the pillar alone on black. Every cell whose picture columns lie
// beside the column's band (x = 135 to 177) is black; the cells that lie
// within x = 146 to 164, which the column covers at every wobble, are lit in
// the ramps' colours or blends of them, all with green equal to blue.
std::string check_quellmar(const CapturedGrid& captured) {
    if (!captured.complete) return "the capture has cells without 24-bit colours";
    const CellGrid& grid = captured.grid;
    const screen::PictureArea area = screen::fit_picture(grid.columns, grid.rows);
    int lit_core = 0, core = 0;
    for (int column = 0; column < grid.columns; ++column) {
        // The first and last picture column this cell covers, both included. In a picture 80 cells
        // wide starting at column 0, cell 34 covers x = 136 to 139, and cells 37 to 40 (x = 148 to
        // 163) are the ones wholly within the core.
        const int first_x = (column - area.left) * 320 / area.width;
        const int last_x = ((column - area.left + 1) * 320 - 1) / area.width;
        const bool inside = column >= area.left && column < area.left + area.width;
        // Outside the picture first_x and last_x mean nothing, so inside decides first. Cells that
        // are neither beside the band nor in the core are not checked: there the column comes and
        // goes with its wobble.
        const bool beside = !inside || last_x < 135 || first_x > 177;
        const bool in_core = inside && first_x >= 146 && last_x <= 164;
        for (int row = 0; row < grid.rows; ++row) {
            const Cell& cell = grid.at(column, row);
            if (beside && !(cell == Cell{{0, 0, 0}, {0, 0, 0}})) {
                return "cell " + std::to_string(column) + "," + std::to_string(row) + " beside the pillar is lit";
            }
            // The area's top and height count half cells, two to a row, and a row is judged only
            // when both of its halves lie in the picture. With top = 1, row 0 is passed over
            // because its upper half belongs to the bar.
            if (!in_core || 2 * row < area.top || 2 * row + 1 >= area.top + area.height) continue;
            for (const Rgb8& half : {cell.upper, cell.lower}) {
                ++core;
                lit_core += half.red + half.green + half.blue > 0;
                // A difference of 1 is allowed, which leaves room for rounding in blended colours.
                if (std::abs(half.green - half.blue) > 1) {
                    return "cell " + std::to_string(column) + "," + std::to_string(row) + " is not a ramp colour";
                }
            }
        }
    }
    // Without a single core cell the check fails too; otherwise a terminal size too coarse for the
    // core would pass with nothing looked at.
    if (core == 0 || lit_core != core) return "the pillar's middle is not lit throughout";
    return "";
}

// The stop probe: vertical stripes of the first 16 default colours.
std::string check_stripes(const CapturedGrid& captured) {
    if (!captured.complete) return "the capture has cells without 24-bit colours";
    const screen::PictureArea area = screen::fit_picture(captured.grid.columns, captured.grid.rows);
    // One cell halfway down stands for the whole left edge. Together with the corner cell below it
    // also shows where the picture begins, so this check needs a terminal size that leaves a bar
    // at the corner.
    const Cell& left = captured.grid.at(area.left, captured.grid.rows / 2);
    const screen::Rgb blue = screen::default_palette[1];
    const Rgb8 expected{screen::eight_bit_component(blue.red), screen::eight_bit_component(blue.green),
                        screen::eight_bit_component(blue.blue)};
    if (!(left == Cell{expected, expected})) return "the left edge of the picture is not entry 1";
    if (!(captured.grid.at(0, 0) == Cell{{0, 0, 0}, {0, 0, 0}})) return "the bar beside the picture is not black";
    return "";
}

// The stop probe is built into the probes' directory, the others into the programs' own.
std::string binary_of(const std::string& program) {
    if (program == "stop_probe") return e2e::probe_path(program);
    return e2e::program_path(program);
}

// How the run is brought to its end, which also fixes the status the shell must note: 0 after a
// key, 128 + 15 = 143 for SIGTERM, 128 + 11 = 139 for SIGSEGV, and 5 for the error stop.
enum class Ending { key, sigterm, sigsegv, error_stop };

struct TerminalCase {
    const char* program;
    PictureCheck check;
    int columns, rows;
    Ending ending;
    bool output_by_default = false;  // SCREEN_OUTPUT unset, no display
    const char* argument = "";
};

// GoogleTest prints a parameter with this operator when it names a failing case; without it the
// message would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TerminalCase& run) {
    return out << run.program << " " << run.columns << "x" << run.rows << " ending " << static_cast<int>(run.ending);
}

// Each case has a directory of its own and a tmux server on a socket named after the test process,
// apart from the user's sessions and from other test processes. Cases within one process share
// that socket name, so each has to end its server before the next begins.
class TerminalRun : public ::testing::TestWithParam<TerminalCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/terminal_run.XXXXXX";
        directory = mkdtemp(pattern);
        // The empty configuration keeps the user's tmux settings from changing what the pane
        // shows.
        tmux = "tmux -L terminal_run_" + std::to_string(getpid()) + " -f /dev/null ";
    }
    void TearDown() override {
        // The server goes first, and its pane with it, so that the shell does not go on working in
        // a directory being removed.
        run_command(tmux + "kill-server 2>/dev/null");
        std::filesystem::remove_all(directory);
    }

    // tmux's own error messages are joined to the result, so a failed command shows up in the text
    // of a failed assertion.
    std::string pane(const std::string& command) { return run_command(tmux + command + " 2>&1"); }
    std::string display(const char* format) {
        // The quotes matter: unquoted, a word that begins with # would start a comment in the
        // shell. The newline is cut off so that the value compares equal to a plain "1" or "0".
        std::string value = pane(std::string("display-message -p -t run '") + format + "'");
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    std::string text() { return pane("capture-pane -p -t run"); }

    // Starts the pane: its shell notes the terminal's modes, prints a marker
    // line, waits for the go file, runs the program, notes its status and
    // the modes again.
    void start(const TerminalCase& run) {
        const std::string script = directory + "/pane.sh";
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete before tmux runs it. Standard error goes to a file from the start, which keeps
        // it off the screen under test, and the core limit of 0 stops the SIGSEGV case from
        // dumping core. The final sleep keeps the pane alive, as its screen and cursor are still
        // read after the run.
        std::ofstream(script) << "cd " << directory << "\n"
                              << "ulimit -c 0\n"
                              << "exec 2>stderr\n"
                              << "stty -g > modes_before\n"
                              << "echo 'before the run: a marker line'\n"
                              << "while [ ! -e go ]; do sleep 0.02; done\n"
                              << (run.output_by_default ? "unset DISPLAY WAYLAND_DISPLAY SCREEN_OUTPUT; "
                                                        : "SCREEN_OUTPUT=terminal; export SCREEN_OUTPUT; ")
                              << "'" << binary_of(run.program) << "' " << run.argument << "\n"
                              << "echo $? > status.new; mv status.new status\n"
                              << "stty -g > modes_after.new; mv modes_after.new modes_after\n"
                              << "exec sleep 600\n";
        pane("new-session -d -s run -x " + std::to_string(run.columns) + " -y " + std::to_string(run.rows) +
             " 'sh " + script + "'");
    }

    std::string directory, tmux;
};

TEST_P(TerminalRun, ShowsThePictureEndsAndGivesTheTerminalBack) {
    const TerminalCase& run = GetParam();
    start(run);
    // The marker shows that the modes are already noted, as the script prints it after stty.
    ASSERT_TRUE(wait_for([&] { return text().find("a marker line") != std::string::npos; }, 10)) << text();
    // The shell is now waiting for the go file, so the screen and the cursor stay as they are
    // between these two readings and the start of the program.
    const std::string screen_before = text();
    const std::string cursor_before = display("#{cursor_x},#{cursor_y}");
    std::ofstream(directory + "/go").put('\n');

    std::string why = "no picture";
    // A failed check is not final: the program may still be drawing, so a new capture is judged
    // each round. The reason kept in why is that of the last check made, for the message below.
    const bool shown = wait_for(
        [&] {
            if (display("#{alternate_on}") != "1") return false;
            why = run.check(parse_capture(pane("capture-pane -e -N -p -t run"), run.columns, run.rows));
            return why.empty();
        },
        10);
    ASSERT_TRUE(shown) << why << "\n" << read_file(directory + "/stderr");
    EXPECT_EQ(display("#{cursor_flag}"), "0") << "the cursor is hidden during the picture";

    int expected_status = 0;
    switch (run.ending) {
        case Ending::key: pane("send-keys -t run x"); break;
        case Ending::sigterm:
        case Ending::sigsegv: {
            // Only children of the pane's shell are searched, so a program of the same name
            // elsewhere is not hit. pgrep -x compares with the process name, which Linux cuts to
            // 15 characters, hence the same cut here.
            const std::string pid = run_command("pgrep -P " + display("#{pane_pid}") + " -x " +
                                                std::filesystem::path(binary_of(run.program)).filename().string().substr(0, 15));
            ASSERT_FALSE(pid.empty());
            // pgrep's output ends in a newline, which does no harm because the number is the last
            // word of the command.
            run_command(std::string("kill -") + (run.ending == Ending::sigterm ? "TERM " : "SEGV ") + pid);
            expected_status = run.ending == Ending::sigterm ? 128 + SIGTERM : 128 + SIGSEGV;
            break;
        }
        case Ending::error_stop: {
            // This first key ends the stripes and brings on the error; the prompt then needs a
            // second one.
            pane("send-keys -t run x");
            ASSERT_TRUE(wait_for([&] { return text().find("Hit any key to return to system") != std::string::npos; }, 10))
                << text();
            EXPECT_EQ(display("#{alternate_on}"), "0") << "the message is on the terminal's own screen";
            // A program that did not wait at its prompt would end within this half second, and the
            // shell would have written the status file.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_FALSE(std::filesystem::exists(directory + "/status")) << "the prompt waits for a key";
            pane("send-keys -t run Enter");
            expected_status = 5;
            break;
        }
    }
    // The script writes modes_after last and moves it into place under its final name. Once it
    // exists, the status file is there too and both are complete.
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(directory + "/modes_after"); }, 10)) << text();
    EXPECT_EQ(read_file(directory + "/status"), std::to_string(expected_status) + "\n")
        << read_file(directory + "/stderr");
    // stty -g puts all the settings on one line, so comparing the texts compares every mode it
    // reports.
    EXPECT_EQ(read_file(directory + "/modes_after"), read_file(directory + "/modes_before"));
    EXPECT_EQ(display("#{alternate_on}"), "0");
    EXPECT_EQ(display("#{cursor_flag}"), "1");
    const std::string screen_after = text();
    if (run.ending == Ending::error_stop) {
        // The marker line, then the message and the prompt, still readable.
        const std::string first_line = screen_before.substr(0, screen_before.find('\n') + 1);
        // Only the first line can be compared with the earlier screen, since the message now
        // stands below it.
        EXPECT_EQ(screen_after.substr(0, first_line.size()), first_line);
        // The text is compared up to the address, which is left open. The newline in front shows
        // that the message starts a line of its own.
        EXPECT_NE(screen_after.find("\nIllegal function call in module STOPPROB at address "), std::string::npos)
            << screen_after;
        EXPECT_NE(screen_after.find("\nHit any key to return to system\n"), std::string::npos) << screen_after;
    } else {
        // Leaving the alternate screen brings back the old text and cursor, so a program that
        // printed even one line outside its picture would fail here.
        EXPECT_EQ(screen_after, screen_before);
        EXPECT_EQ(display("#{cursor_x},#{cursor_y}"), cursor_before);
    }
    // The shell reports a fatal signal there itself.
    if (run.ending != Ending::sigsegv) {
        // The shell and the program both write to this file, so a stray message from either fails
        // the run.
        EXPECT_EQ(read_file(directory + "/stderr"), "");
    }
}

// Add a program here with a check of its picture.
INSTANTIATE_TEST_SUITE_P(Programs, TerminalRun,
                         ::testing::Values(TerminalCase{"orbelune", check_orbelune, 80, 24, Ending::key},
                                           TerminalCase{"orbelune", check_orbelune, 200, 60, Ending::key},
                                           TerminalCase{"orbelune", check_orbelune, 80, 24, Ending::key, true},
                                           TerminalCase{"orbelune", check_orbelune, 80, 24, Ending::sigterm},
                                           TerminalCase{"orbelune", check_orbelune, 80, 24, Ending::sigsegv},
                                           TerminalCase{"quellmar", check_quellmar, 80, 24, Ending::key},
                                           TerminalCase{"quellmar", check_quellmar, 200, 60, Ending::key},
                                           TerminalCase{"stop_probe", check_stripes, 80, 24, Ending::error_stop, false,
                                                        "stripes-then-stop"}));

}  // namespace
