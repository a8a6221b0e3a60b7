/// \file
/// The emulated VGA-class display a program draws on: its modes, pixels,
/// palette and DAC ports, the retrace bit of the input status port, and the
/// once-per-frame key poll.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "vga_demos/clock.h"
#include "vga_demos/config.h"
#include "vga_demos/keyboard.h"
#include "vga_demos/refresh_timeline.h"

namespace screen {

namespace platform {
class StandardInput;
}

/// The display's modes: text, and the two graphics modes a program draws in.
enum class ScreenMode : std::uint8_t {
    TextMode,  ///< The text mode a run starts and ends in; no pixels.
    Mode13,    ///< 320 x 200 pixels, a byte each, shown through the 256-entry palette; 70 Hz.
    Mode11,    ///< 640 x 480 pixels, one bit each, shown as palette entries 0 and 15; 60 Hz.
};

/// A palette entry: three 6-bit components, 0 to 63.
struct Rgb {
    std::uint8_t red;    ///< 0 to 63.
    std::uint8_t green;  ///< 0 to 63.
    std::uint8_t blue;   ///< 0 to 63.
    /// Equal when all three components are.
    bool operator==(const Rgb&) const = default;
};

/// The 256 entries of the DAC's palette.
using Palette = std::array<Rgb, 256>;

/// The intensity the DAC gives a 6-bit component, as an 8-bit value:
/// round(c * 255 / 63). A value above 63 gives more than 255 before the
/// cast, so only 0 to 63 are meaningful.
constexpr std::uint8_t eight_bit_component(std::uint8_t six_bit) {
    return static_cast<std::uint8_t>((six_bit * 255 * 2 + 63) / (63 * 2));
}

/// The VGA's 256-colour power-on palette.
extern VGA_DEMOS_API const Palette default_palette;

/// A mode's size, default foreground colour and refresh.
struct ModeGeometry {
    std::int16_t width;               ///< Pixels a row.
    std::int16_t height;              ///< Rows.
    std::int16_t default_foreground;  ///< The colour that -1 stands for in a drawing call.
    std::int64_t lines_per_frame;     ///< 449 lines: 70.09 Hz; 525 lines: 59.94 Hz
};

/// The geometry of a mode; text mode has no pixels (0 x 0) and 449 lines.
constexpr ModeGeometry geometry_of(ScreenMode mode) {
    switch (mode) {
        case ScreenMode::Mode13: return {320, 200, 15, 449};
        case ScreenMode::Mode11: return {640, 480, 1, 525};
        case ScreenMode::TextMode: break;
    }
    return {0, 0, 0, 449};
}

/// The rectangle drawing is clipped to, corners included; a mode switch
/// makes it the whole screen.
struct ClipRect {
    std::int16_t x1;  ///< The leftmost column drawn.
    std::int16_t y1;  ///< The top row drawn.
    std::int16_t x2;  ///< The rightmost column drawn.
    std::int16_t y2;  ///< The bottom row drawn.
    /// Equal when all four corners are.
    bool operator==(const ClipRect&) const = default;
};

/// A point of the screen, or off it.
struct Point {
    std::int16_t x;  ///< The column, 0 at the left.
    std::int16_t y;  ///< The row, 0 at the top.
    /// Equal when both coordinates are.
    bool operator==(const Point&) const = default;
};

/// How a program's standard input and output are connected, found once at
/// start-up, and how its frames end.
struct ConsoleSettings {
    bool stdin_is_console = false;   ///< Standard input is a terminal: keys come from the output.
    bool stdout_is_console = false;  ///< Standard output is a terminal.
    int stdin_fd = 0;                ///< The descriptor a key poll reads when standard input is no terminal.
    /// The poll that returns a key and so ends the program; 0 for none.
    /// While it is set, standard input is not read.
    long frame_limit = 0;
    /// Each key poll first waits for the next retrace interval.
    bool pace_frames = false;
};

class Screen;

/// Told on the program thread whenever the program stops changing the
/// picture (at the end of a frame, when it begins to wait for the retrace
/// bit, after a mode switch) and when it goes on changing it, so that a
/// reader can keep the last finished picture.
class DrawingListener {
public:
    virtual ~DrawingListener() = default;
    /// The picture on screen is a finished one, at that time of the clock.
    virtual void drawing_paused(const Screen& screen, std::int64_t now_ns) = 0;
    /// The program goes on changing the picture.
    virtual void drawing_resumed(std::int64_t now_ns) = 0;
};

/// The DAC's write index port: a write selects the palette entry the next
/// three data writes fill, and drops an unfinished triple.
inline constexpr std::uint16_t dac_write_index_port = 0x3C8;
/// The DAC's data port: red, green, then blue, six bits each (the top two
/// bits of a value are dropped); the third write stores the entry whole and
/// advances the write index, from 255 to 0.
inline constexpr std::uint16_t dac_data_port = 0x3C9;
/// The input status port, whose reads show retrace_bit during the vertical
/// retrace to the first read of each retrace interval only.
inline constexpr std::uint16_t input_status_port = 0x3DA;
/// The vertical retrace bit of the input status port.
inline constexpr std::uint8_t retrace_bit = 0x08;

/// The emulated display: mode, pixels, palette and DAC, the refresh
/// timeline and its retrace bit, and the key poll. A program gets one from
/// the program frame (run_program) and draws on it on the program thread;
/// the frame's presenter reads it on another.
class VGA_DEMOS_API Screen {
public:
    /// The size of the pixel storage: Mode13's picture, a byte a pixel
    /// (Mode11's bits take less).
    static constexpr std::size_t pixel_bytes = 320 * 200;

    /// A screen in text mode whose timeline reads the clock, which must
    /// outlive it. Throws std::system_error when the key poll's wake-up pipe
    /// cannot be made.
    Screen(Clock& clock, const ConsoleSettings& console);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // --- The program's interface; called on the program thread only.

    /// Enters Mode13 or Mode11: clears the picture, loads the default palette,
    /// resets clip_rect and current_point, restarts the refresh timeline.
    /// Nothing happens when the mode is already set.
    void set_mode(ScreenMode mode);
    /// Sets the pixel at (x, y) and makes it the current point. In Mode13 the
    /// pixel takes the colour's low eight bits, in Mode11 any non-zero colour
    /// sets it. A point outside clip_rect changes nothing but the current
    /// point; in text mode the call stops with error 5.
    void set_pixel(std::int16_t x, std::int16_t y, std::int16_t colour);
    /// Writes a byte to a port: dac_write_index_port or dac_data_port;
    /// writes to any other port are ignored.
    void port_out(std::uint16_t port, std::uint8_t value);
    /// Reads a byte from a port: input_status_port gives retrace_bit as the
    /// refresh timeline stands (a read in a tight loop may wait for the next
    /// retrace interval, without burning a core); any other port reads 0.
    std::uint8_t port_in(std::uint16_t port);
    /// "" when no key is waiting, else the key's one or two bytes. Ends the
    /// program at the end of standard input or when the output was closed.
    std::string poll_key();

    // --- For drawing primitives built on the pixel storage.

    /// The rectangle drawing is clipped to.
    ClipRect clip_rect() const { return clip_rect_; }
    /// The point the last drawing call ended at.
    Point current_point() const { return current_point_; }
    /// Moves the current point, as a drawing primitive does when it ends.
    void set_current_point(Point point) { current_point_ = point; }
    /// The colour that -1 stands for in the current mode (0 in text mode).
    std::int16_t default_foreground() const { return geometry_of(mode()).default_foreground; }
    /// The store of set_pixel without its mode check, clipping and
    /// current_point: the caller has made sure the point is on the screen,
    /// and calls pixels_stored() after its last store.
    void store_pixel(std::int16_t x, std::int16_t y, std::int16_t colour) {
        const auto value = static_cast<std::uint8_t>(colour);
        if (mode_.load(std::memory_order_relaxed) == ScreenMode::Mode13) {
            pixels_[320 * y + x].store(value, std::memory_order_relaxed);
        } else {
            std::atomic<std::uint8_t>& byte = pixels_[80 * y + (x >> 3)];
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            const std::uint8_t old = byte.load(std::memory_order_relaxed);
            byte.store(value != 0 ? old | bit : old & ~bit, std::memory_order_relaxed);
        }
    }
    /// Makes the pixels stored so far count as a change of the picture, so
    /// that set_pixel pays for it once a pixel and a primitive once a shape.
    void pixels_stored() { mark_picture_changed(); }

    // --- Read by any thread: the presenter, screenshots, tests.

    /// The current mode.
    ScreenMode mode() const { return mode_.load(std::memory_order_acquire); }
    /// How many mode switches there have been, so that a reader can tell it
    /// has followed every one.
    std::uint64_t mode_switches() const { return mode_switches_.load(std::memory_order_acquire); }
    /// The pixel value at a point of the current graphics mode; 0 outside it.
    std::uint8_t pixel(int x, int y) const;
    /// Palette entry 0 to 255; any other index is undefined behaviour.
    Rgb palette_entry(int index) const;
    /// The palette entry every pixel of the given graphics mode shows (in
    /// Mode11, entry 0 for pixel value 0 and entry 15 for 1), row by row,
    /// into width x height bytes: the whole picture in one pass, for a
    /// presenter. A picture read just after a switch to another mode is blank.
    void shown_entries(ScreenMode mode, std::uint8_t* entries) const;
    /// The pixel storage the current mode uses, into up to pixel_bytes bytes:
    /// Mode13 a byte a pixel, Mode11 eight pixels a byte with the leftmost in
    /// the top bit (the rest of bytes is left as it was). Only on the thread
    /// that draws, between its drawing calls.
    void copy_pixel_storage(std::uint8_t* bytes) const;
    /// What shown_entries gives for a picture whose storage was copied.
    static void entries_of_storage(ScreenMode mode, const std::uint8_t* bytes, std::uint8_t* entries);
    /// The timeline of the current mode, as the presenter needs it.
    RefreshTimeline timeline() const;
    /// A count that has grown since an earlier call whenever the pixels, the
    /// palette or the mode may have changed in between, so that a reader can
    /// skip a picture it has shown already. Read it before the picture.
    std::uint64_t picture_changes() const;

    // --- For the program frame.

    /// The queue an output's input side fills with key presses.
    KeyQueue& keyboard() { return keyboard_; }
    /// The settings the screen was made with.
    const ConsoleSettings& console() const { return console_; }
    /// The clock the screen was made with.
    Clock& clock() { return clock_; }
    /// Returns the display to text mode at the end of the run.
    void return_to_text_mode();
    /// Asks the program to end at its next key poll, as a key would; wakes a
    /// poll that waits for standard input and a wait for a key.
    void request_close();
    /// Whether request_close() has been called.
    bool close_requested() const { return close_requested_.load(std::memory_order_acquire); }
    /// Set before the run starts; nullptr for none.
    void set_drawing_listener(DrawingListener* listener) { drawing_listener_ = listener; }
    /// How many key polls there have been: one per frame of the programs.
    /// Read on the program thread only.
    long key_polls() const { return polls_; }

private:
    /// A plain store, not a read-modify-write; readers turn the mark into
    /// the count. Release, so that a reader who finds the mark also finds
    /// the change.
    void mark_picture_changed() { picture_marked_.store(true, std::memory_order_release); }
    void switch_mode(ScreenMode mode);
    void restart_timeline(std::int64_t lines_per_frame);
    void pace_frame();
    /// The key poll after the frame's pacing.
    std::string next_key();
    void pause_drawing();
    void resume_drawing();
    /// The status port's answer when it shows the bit of that interval.
    std::uint8_t report_retrace(std::int64_t retrace);
    std::string read_standard_input();

    Clock& clock_;
    ConsoleSettings console_;
    KeyQueue keyboard_;

    std::atomic<ScreenMode> mode_{ScreenMode::TextMode};
    mutable std::atomic<bool> picture_marked_{false};
    std::atomic<std::uint64_t> mode_switches_{0};
    std::array<std::atomic<std::uint8_t>, pixel_bytes> pixels_{};
    std::array<std::atomic<std::uint32_t>, 256> palette_{};
    /// Readers take the mark and count it under the lock, so that a reader
    /// that comes second still sees the count the first one raised.
    mutable std::mutex picture_changes_mutex_;
    mutable std::uint64_t picture_changes_ = 0;

    /// The DAC write protocol: the entry the next triple goes to, how many
    /// components of it have arrived, and the red and green held so far.
    std::uint8_t dac_write_index_ = 0;
    int dac_component_ = 0;
    std::uint8_t dac_red_ = 0, dac_green_ = 0;

    ClipRect clip_rect_{0, 0, 0, 0};
    Point current_point_{0, 0};

    /// Written by the program thread under the lock, read by it without.
    mutable std::mutex timeline_mutex_;
    RefreshTimeline timeline_;
    /// The retrace interval whose bit a read of the status port last reported,
    /// and when the last read found the bit clear (-1 after one that found it
    /// set, and after a mode switch).
    std::int64_t reported_retrace_ = -1;
    std::int64_t clear_read_ns_ = -1;
    /// The retrace interval the last paced frame waited for.
    std::int64_t paced_retrace_ = -1;
    long polls_ = 0;

    DrawingListener* drawing_listener_ = nullptr;
    bool drawing_paused_ = false;

    std::atomic<bool> close_requested_{false};
    std::unique_ptr<platform::StandardInput> standard_input_;
};

}  // namespace screen
