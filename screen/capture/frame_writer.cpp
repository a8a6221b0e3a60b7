#include "screen/capture/frame_writer.h"

#if SCREEN_RECORDING
#include "screen/capture/gif_writer.h"
#include "screen/capture/video_writer.h"
#endif

namespace screen {

std::unique_ptr<FrameWriter> open_frame_writer(RecordingFormat format, const std::string& path, ScreenMode mode,
                                               bool real_time, std::string& reason) {
#if SCREEN_RECORDING
    if (format == RecordingFormat::gif) return open_gif_writer(path, mode, reason);
    return open_video_writer(format, path, mode, real_time, reason);
#else
    static_cast<void>(format);
    static_cast<void>(path);
    static_cast<void>(mode);
    static_cast<void>(real_time);
    reason = "this build cannot record: it was made without FFmpeg's libraries and giflib";
    return nullptr;
#endif
}

}  // namespace screen
