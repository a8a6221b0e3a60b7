// The display's device rules. The DAC keeps the VGA write protocol: port 0x3C8
// sets the write index and drops an unfinished triple; port 0x3C9 takes six
// bits a write, red, green, then blue, and stores the entry whole before the
// index advances. Port 0x3DA shows the retrace bit to the first read of each
// retrace interval only, so a wait loop passes exactly once per refresh.
#include "vga_demos/screen.h"

#include <algorithm>
#include <cstring>

#include "screen/platform/standard_input.h"
#include "vga_demos/program_end.h"

namespace screen {
namespace {

constexpr std::uint32_t pack(Rgb rgb) {
    return static_cast<std::uint32_t>(rgb.red) << 16 | static_cast<std::uint32_t>(rgb.green) << 8 | rgb.blue;
}

constexpr Rgb unpack(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word)};
}

// Reads of the status port closer together than this are a program waiting
// for the retrace in a tight loop, which cannot tell whether it was slept; a
// read after a longer pause is not slept, so work between reads keeps its
// time.
constexpr std::int64_t wait_loop_gap_ns = 50'000;

// Mode11 packs eight pixels a byte, the leftmost in the top bit; each shows
// entry 15 when set and 0 when clear. The table holds the eight entries
// that each byte shows, leftmost first.
constexpr std::array<std::array<std::uint8_t, 8>, 256> mode11_entries = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        for (int bit = 0; bit < 8; ++bit) table[byte][bit] = (byte >> (7 - bit) & 1) != 0 ? 15 : 0;
    }
    return table;
}();

template <typename ReadByte>
void unpack_mode11(std::size_t count, ReadByte read_byte, std::uint8_t* entries) {
    for (std::size_t byte_index = 0; byte_index < count / 8; ++byte_index) {
        std::memcpy(entries + 8 * byte_index, mode11_entries[read_byte(byte_index)].data(), 8);
    }
}

std::size_t pixel_count(ScreenMode mode) {
    const ModeGeometry geometry = geometry_of(mode);
    return static_cast<std::size_t>(geometry.width) * static_cast<std::size_t>(geometry.height);
}

// Standard input that can no longer be read ends the run as a failure: its
// end, not an error, is what ends it like a key. The reason is written
// once the display is given back.
[[noreturn]] void input_failed(int error) { throw ProgramEnd{1, error}; }

}  // namespace

Screen::Screen(Clock& clock, const ConsoleSettings& console)
    : clock_(clock),
      console_(console),
      standard_input_(std::make_unique<platform::StandardInput>(console.stdin_fd)) {
    restart_timeline(geometry_of(ScreenMode::TextMode).lines_per_frame);
}

Screen::~Screen() = default;

void Screen::set_mode(ScreenMode mode) {
    if (mode == mode_.load(std::memory_order_relaxed)) return;
    switch_mode(mode);
    // The cleared picture is a finished one until the first frame is.
    pause_drawing();
    resume_drawing();
}

void Screen::return_to_text_mode() { set_mode(ScreenMode::TextMode); }

void Screen::switch_mode(ScreenMode mode) {
    for (std::atomic<std::uint8_t>& byte : pixels_) byte.store(0, std::memory_order_relaxed);
    const int loaded = mode == ScreenMode::Mode11 ? 16 : mode == ScreenMode::Mode13 ? 256 : 0;
    for (int i = 0; i < loaded; ++i) palette_[i].store(pack(default_palette[i]), std::memory_order_relaxed);

    const ModeGeometry geometry = geometry_of(mode);
    clip_rect_ = {0, 0, static_cast<std::int16_t>(geometry.width - 1),
                  static_cast<std::int16_t>(geometry.height - 1)};
    current_point_ = {static_cast<std::int16_t>(clip_rect_.x1 + (clip_rect_.x2 - clip_rect_.x1 + 1) / 2),
                      static_cast<std::int16_t>(clip_rect_.y1 + (clip_rect_.y2 - clip_rect_.y1 + 1) / 2)};
    // The timeline before the mode, so that a reader on another thread that
    // sees the new mode also sees its timeline.
    restart_timeline(geometry.lines_per_frame);
    mode_.store(mode, std::memory_order_release);
    mode_switches_.fetch_add(1, std::memory_order_release);
    mark_picture_changed();
}

void Screen::restart_timeline(std::int64_t lines_per_frame) {
    std::lock_guard lock(timeline_mutex_);
    timeline_ = RefreshTimeline(clock_.now_ns(), lines_per_frame);
    reported_retrace_ = -1;
    clear_read_ns_ = -1;
    paced_retrace_ = -1;
}

std::uint64_t Screen::picture_changes() const {
    std::lock_guard lock(picture_changes_mutex_);
    if (picture_marked_.exchange(false, std::memory_order_acquire)) ++picture_changes_;
    return picture_changes_;
}

RefreshTimeline Screen::timeline() const {
    std::lock_guard lock(timeline_mutex_);
    return timeline_;
}

void Screen::set_pixel(std::int16_t x, std::int16_t y, std::int16_t colour) {
    if (mode_.load(std::memory_order_relaxed) == ScreenMode::TextMode) {
        error_stop_at(illegal_function_call, SCREEN_CALLER_ADDRESS());
    }
    current_point_ = {x, y};
    if (x < clip_rect_.x1 || x > clip_rect_.x2 || y < clip_rect_.y1 || y > clip_rect_.y2) return;
    store_pixel(x, y, colour);
    pixels_stored();
}

std::uint8_t Screen::pixel(int x, int y) const {
    // A reader on another thread may still walk the picture of the mode
    // before a switch; it reads 0 beyond the current one, never past the
    // storage.
    const ScreenMode current = mode();
    const ModeGeometry geometry = geometry_of(current);
    if (x < 0 || y < 0 || x >= geometry.width || y >= geometry.height) return 0;
    if (current == ScreenMode::Mode11) {
        const std::uint8_t byte = pixels_[80 * y + (x >> 3)].load(std::memory_order_relaxed);
        return (byte >> (7 - (x & 7))) & 1;
    }
    return pixels_[320 * y + x].load(std::memory_order_relaxed);
}

void Screen::shown_entries(ScreenMode mode, std::uint8_t* entries) const {
    const std::size_t count = pixel_count(mode);
    if (this->mode() != mode) {
        std::fill(entries, entries + count, 0);
        return;
    }
    if (mode == ScreenMode::Mode11) {
        unpack_mode11(count, [&](std::size_t i) { return pixels_[i].load(std::memory_order_relaxed); }, entries);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) entries[i] = pixels_[i].load(std::memory_order_relaxed);
}

void Screen::copy_pixel_storage(std::uint8_t* bytes) const {
    // Mode11 keeps eight pixels a byte: its picture is the storage's first part.
    const std::size_t used = mode() == ScreenMode::Mode11 ? pixel_count(ScreenMode::Mode11) / 8 : pixel_bytes;
    // Only the drawing thread stores pixels, and it is the one that copies
    // them, so no store can race the copy: the bytes are read as plain
    // memory, at memcpy's speed rather than one atomic load at a time.
    static_assert(sizeof(pixels_) == pixel_bytes, "one byte a pixel byte");
    std::memcpy(bytes, static_cast<const void*>(pixels_.data()), used);
}

void Screen::entries_of_storage(ScreenMode mode, const std::uint8_t* bytes, std::uint8_t* entries) {
    const std::size_t count = pixel_count(mode);
    if (mode == ScreenMode::Mode11) {
        unpack_mode11(count, [&](std::size_t i) { return bytes[i]; }, entries);
        return;
    }
    std::copy_n(bytes, count, entries);
}

Rgb Screen::palette_entry(int index) const { return unpack(palette_[index].load(std::memory_order_relaxed)); }

void Screen::port_out(std::uint16_t port, std::uint8_t value) {
    if (port == dac_write_index_port) {
        dac_write_index_ = value;
        dac_component_ = 0;
    } else if (port == dac_data_port) {
        const auto component = static_cast<std::uint8_t>(value & 63);
        if (dac_component_ == 0) {
            dac_red_ = component;
            dac_component_ = 1;
        } else if (dac_component_ == 1) {
            dac_green_ = component;
            dac_component_ = 2;
        } else {
            palette_[dac_write_index_].store(pack({dac_red_, dac_green_, component}), std::memory_order_relaxed);
            mark_picture_changed();
            ++dac_write_index_;
            dac_component_ = 0;
        }
    }
}

std::uint8_t Screen::port_in(std::uint16_t port) {
    if (port != input_status_port) return 0;
    std::int64_t now = clock_.now_ns();
    // After a read that found the bit clear, the program waits for the
    // interval that follows that read.
    if (clear_read_ns_ >= 0) {
        const std::int64_t awaited = std::max(reported_retrace_ + 1, timeline_.frame_at(clear_read_ns_));
        const std::int64_t awaited_ns = timeline_.retrace_start_ns(awaited);
        const bool tight_loop = now - clear_read_ns_ < wait_loop_gap_ns;
        // A sleeping wait loop wakes shortly before the interval to spin,
        // so that it passes at the interval's start despite the sleep's
        // wake-up delay.
        if (const std::int64_t wake_ns = awaited_ns - clock_.spin_margin_ns(); tight_loop && wake_ns > now) {
            clock_.sleep_until_ns(wake_ns);
            now = clock_.now_ns();
        }
        // A loop that never leaves its reads sees every interval; one that
        // began while the loop was slept or preempted counts as seen, as it
        // would on a machine that ran nothing else.
        if (now >= awaited_ns) return report_retrace(timeline_.last_retrace_begun(now));
    } else if (timeline_.in_retrace(now) && timeline_.frame_at(now) != reported_retrace_) {
        return report_retrace(timeline_.frame_at(now));
    } else {
        // A read that begins a wait for the retrace: the picture is finished.
        pause_drawing();
    }
    clear_read_ns_ = now;
    return 0;
}

std::uint8_t Screen::report_retrace(std::int64_t retrace) {
    reported_retrace_ = retrace;
    clear_read_ns_ = -1;
    resume_drawing();
    return retrace_bit;
}

void Screen::pause_drawing() {
    if (drawing_listener_ == nullptr || drawing_paused_) return;
    drawing_paused_ = true;
    drawing_listener_->drawing_paused(*this, clock_.now_ns());
}

void Screen::resume_drawing() {
    if (drawing_listener_ == nullptr || !drawing_paused_) return;
    drawing_paused_ = false;
    drawing_listener_->drawing_resumed(clock_.now_ns());
}

void Screen::pace_frame() {
    const std::int64_t begun = timeline_.last_retrace_begun(clock_.now_ns());
    if (begun > paced_retrace_) {
        // The frame outlasted its refresh: go on at once, without catching up.
        paced_retrace_ = begun;
        return;
    }
    ++paced_retrace_;
    clock_.sleep_until_ns(timeline_.retrace_start_ns(paced_retrace_));
}

std::string Screen::poll_key() {
    // The frame is finished: the picture stands still until the next one
    // begins, past the pacing wait and a wait for standard input.
    pause_drawing();
    std::string key = next_key();
    resume_drawing();
    return key;
}

std::string Screen::next_key() {
    if (console_.pace_frames) {
        pace_frame();
    } else {
        clock_.unpaced_frame();
    }
    if (close_requested()) end_program();
    ++polls_;
    if (console_.frame_limit > 0) {
        if (polls_ >= console_.frame_limit) return "\r";
        return console_.stdin_is_console ? take_key_result(keyboard_) : "";
    }
    if (!console_.stdin_is_console) return read_standard_input();
    return take_key_result(keyboard_);
}

std::string Screen::read_standard_input() {
    const platform::StandardInput::Read read = standard_input_->read_byte();
    switch (read.kind) {
        case platform::StandardInput::Read::Kind::byte: return std::string(1, static_cast<char>(read.byte));
        case platform::StandardInput::Read::Kind::failed: input_failed(read.error);
        case platform::StandardInput::Read::Kind::end:
        case platform::StandardInput::Read::Kind::woken: break;
    }
    end_program();
}

void Screen::request_close() {
    close_requested_.store(true, std::memory_order_release);
    standard_input_->wake();
    keyboard_.wake();
}

}  // namespace screen
