// A frame is written once the next one's start is known, since its delay
// comes before its picture in the file, and once the frame after it is known
// to last long enough: a last frame too short to keep its own delay is
// merged into the one before, as any other such frame is, so the animation
// ends where its refreshes end. A delay longer than the 16-bit field holds
// goes on in frames that change nothing. A frame whose palette is the one
// of the frame before is cut to the rectangle whose pixels changed (the
// rest stays on screen); any other frame is written whole, since pixels
// left in place would keep the colours of the old palette.
#include "screen/capture/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "screen/capture/screenshot.h"
#include "screen/platform/output_file.h"

namespace screen {

std::int64_t refresh_start_cs(std::int64_t refresh, std::int64_t lines_per_frame) {
    const __int128 twice_hundredths = static_cast<__int128>(refresh) * lines_per_frame * 100 * 2;
    return static_cast<std::int64_t>((twice_hundredths + RefreshTimeline::line_rate_hz) /
                                     (2 * RefreshTimeline::line_rate_hz));
}

namespace {

// giflib reports a write that failed, one that fell short (its "disk
// full?") and a close that failed as codes of its own; the system's error
// says why, as long as nothing after the failed call has changed it.
std::string gif_reason(int code) {
    const bool system_failure =
        code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_DISK_IS_FULL || code == E_GIF_ERR_CLOSE_FAILED;
    if (system_failure && errno != 0) return std::strerror(errno);
    return GifErrorString(code);
}

struct Rectangle {
    int left, top, width, height;
};

class GifWriter final : public FrameWriter {
public:
    explicit GifWriter(ScreenMode mode) : mode_(mode), lines_per_frame_(geometry_of(mode).lines_per_frame) {}
    ~GifWriter() override;
    std::string start(const std::string& path);
    std::string write(const RecordedFrame& frame) override;
    std::string finish() override;

private:
    // The held frame lasts until the given moment: the frame before it,
    // whose delay is then known, is written, and the held one waits in its
    // place.
    std::string settle_held(std::int64_t until_cs);
    // Writes a frame to last that long, in as many frames as the delay
    // field needs.
    std::string write_lasting(const RecordedFrame& frame, std::int64_t delay_cs);
    std::string write_frame(const RecordedFrame& frame, std::int64_t delay_cs);
    std::optional<Rectangle> changed_area(const RecordedFrame& frame) const;
    std::string gif_error(const char* what) const;

    ScreenMode mode_;
    std::int64_t lines_per_frame_;
    GifFileType* gif_ = nullptr;
    // The frame waiting for its delay, its start, and where the frames seen
    // so far end; the frame before it, whose delay is known.
    std::optional<RecordedFrame> held_;
    std::int64_t held_start_cs_ = 0;
    std::int64_t end_refresh_ = 0;
    std::optional<RecordedFrame> settled_;
    std::int64_t settled_delay_cs_ = 0;
    // The picture on screen after the last frame written.
    std::optional<RecordedFrame> shown_;
};

GifWriter::~GifWriter() {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

std::string GifWriter::gif_error(const char* what) const {
    return std::string(what) + ": " + gif_reason(gif_ != nullptr ? gif_->Error : 0);
}

std::string GifWriter::start(const std::string& path) {
    int error = 0;
    const int fd = platform::open_output_file(path, error);
    if (fd < 0) return "cannot open " + path + ": " + std::strerror(error);
    int code = 0;
    gif_ = EGifOpenFileHandle(fd, &code);
    if (gif_ == nullptr) {
        platform::close_output_file(fd);
        return "cannot open " + path + ": " + GifErrorString(code);
    }
    EGifSetGifVersion(gif_, true);
    const ModeGeometry geometry = geometry_of(mode_);
    errno = 0;
    if (EGifPutScreenDesc(gif_, geometry.width, geometry.height, 8, 0, nullptr) == GIF_ERROR) {
        return gif_error("cannot write");
    }
    // The looping extension: "NETSCAPE2.0", sub-block 1, repeat count 0 (forever).
    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType forever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof forever, forever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        return gif_error("cannot write");
    }
    return "";
}

std::string GifWriter::write(const RecordedFrame& frame) {
    const std::int64_t start_cs = refresh_start_cs(frame.refresh, lines_per_frame_);
    end_refresh_ = frame.refresh + frame.refreshes;
    if (held_) {
        const bool same_picture = frame.entries == held_->entries && frame.palette == held_->palette;
        // Too soon after the held frame to keep its delay: the held one
        // stands for this refresh too.
        if (same_picture || start_cs - held_start_cs_ < shortest_gif_delay_cs) return "";
        if (std::string error = settle_held(start_cs); !error.empty()) return error;
    }
    held_ = frame;
    held_start_cs_ = start_cs;
    return "";
}

std::string GifWriter::settle_held(std::int64_t until_cs) {
    if (settled_) {
        if (std::string error = write_lasting(*settled_, settled_delay_cs_); !error.empty()) return error;
    }
    settled_ = std::move(held_);
    settled_delay_cs_ = until_cs - held_start_cs_;
    held_.reset();
    return "";
}

std::string GifWriter::write_lasting(const RecordedFrame& frame, std::int64_t delay_cs) {
    for (std::int64_t left_cs = delay_cs; left_cs > 0;) {
        std::int64_t part_cs = std::min(left_cs, longest_gif_delay_cs);
        // What is left must be long enough to keep its own delay.
        if (left_cs > part_cs && left_cs - part_cs < shortest_gif_delay_cs) part_cs -= shortest_gif_delay_cs;
        if (std::string error = write_frame(frame, part_cs); !error.empty()) return error;
        left_cs -= part_cs;
    }
    return "";
}

std::optional<Rectangle> GifWriter::changed_area(const RecordedFrame& frame) const {
    const int width = frame.width();
    const int height = frame.height();
    if (!shown_ || shown_->palette != frame.palette) return Rectangle{0, 0, width, height};
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* now = &frame.entries[static_cast<std::size_t>(y * width)];
        const std::uint8_t* before = &shown_->entries[static_cast<std::size_t>(y * width)];
        for (int x = 0; x < width; ++x) {
            if (now[x] == before[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) return std::nullopt;
    return Rectangle{left, top, right - left + 1, bottom - top + 1};
}

std::string GifWriter::write_frame(const RecordedFrame& frame, std::int64_t delay_cs) {
    // Mode11 shows entries 0 and 15 only: a two-colour table of them.
    const bool two_colours = mode_ == ScreenMode::Mode11;
    const std::optional<Rectangle> area = changed_area(frame);
    const Rectangle rectangle = area.value_or(Rectangle{0, 0, 1, 1});

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    control.DelayTime = static_cast<int>(delay_cs);
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);

    std::vector<GifColorType> colours;
    for (int entry = 0; entry < 256; ++entry) {
        if (two_colours && entry != 0 && entry != 15) continue;
        const Rgb rgb = frame.palette[entry];
        colours.push_back({eight_bit_component(rgb.red), eight_bit_component(rgb.green), eight_bit_component(rgb.blue)});
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    if (map == nullptr) return "out of memory";
    errno = 0;
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) != GIF_ERROR &&
              EGifPutImageDesc(gif_, rectangle.left, rectangle.top, rectangle.width, rectangle.height, false, map) !=
                  GIF_ERROR;
    GifFreeMapObject(map);
    std::vector<GifPixelType> line(static_cast<std::size_t>(rectangle.width));
    for (int y = rectangle.top; ok && y < rectangle.top + rectangle.height; ++y) {
        const std::uint8_t* entries = &frame.entries[static_cast<std::size_t>(y * frame.width() + rectangle.left)];
        for (int x = 0; x < rectangle.width; ++x) line[x] = two_colours ? (entries[x] != 0 ? 1 : 0) : entries[x];
        ok = EGifPutLine(gif_, line.data(), rectangle.width) != GIF_ERROR;
    }
    if (!ok) return gif_error("cannot write");
    shown_ = frame;
    return "";
}

std::string GifWriter::finish() {
    if (held_) {
        const std::int64_t end_cs = refresh_start_cs(end_refresh_, lines_per_frame_);
        if (settled_ && end_cs - held_start_cs_ < shortest_gif_delay_cs) {
            // Too short to keep its delay: the frame before stands for it.
            settled_delay_cs_ += end_cs - held_start_cs_;
            held_.reset();
        } else if (std::string error = settle_held(end_cs); !error.empty()) {
            return error;
        }
    }
    // A lone frame keeps what it lasted, however short.
    if (settled_) {
        if (std::string error = write_lasting(*settled_, std::max<std::int64_t>(1, settled_delay_cs_)); !error.empty()) {
            return error;
        }
    }
    int code = 0;
    errno = 0;
    const int closed = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (closed == GIF_ERROR) return "cannot write: " + gif_reason(code);
    return "";
}

}  // namespace

std::unique_ptr<FrameWriter> open_gif_writer(const std::string& path, ScreenMode mode, std::string& reason) {
    auto writer = std::make_unique<GifWriter>(mode);
    reason = writer->start(path);
    if (!reason.empty()) return nullptr;
    return writer;
}

}  // namespace screen
