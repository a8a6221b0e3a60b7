#include "screen/capture/frame_writer.h"

#include "screen/capture/gif_writer.h"
#include "screen/capture/video_writer.h"

namespace screen {

std::unique_ptr<FrameWriter> open_frame_writer(RecordingFormat format, const std::string& path, ScreenMode mode,
                                               std::string& reason) {
    if (format == RecordingFormat::gif) return open_gif_writer(path, mode, reason);
    return open_video_writer(format, path, mode, reason);
}

}  // namespace screen
