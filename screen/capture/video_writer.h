// Video files through FFmpeg's libraries: lossless ZMBV (coded by our own
// encoder, since FFmpeg's searches for motion at many times the cost) in
// Matroska at the mode's own size, palette and all, and H.264 in MP4
// scaled crisply to 1440 x 1080 or 1280 x 960, both with one frame a
// refresh at the
// refresh's exact rate. The bytes depend on the pictures and the settings
// only, never on the machine: a fixed number of encoder threads, exact
// colour conversion.
#pragma once

#include <memory>
#include <string>

#include "screen/capture/frame_writer.h"

namespace screen {

std::unique_ptr<FrameWriter> open_video_writer(RecordingFormat format, const std::string& path, ScreenMode mode,
                                               bool real_time, std::string& reason);

}  // namespace screen
