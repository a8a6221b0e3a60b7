// What encodes a recording into its file: one implementation a format.
// Used on the encoder thread only.
#pragma once

#include <memory>
#include <string>

#include "screen/capture/recorded_frame.h"
#include "screen/capture/recording_format.h"

namespace screen {

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // Adds a frame; "" on success, else why the file cannot be written.
    virtual std::string write(const RecordedFrame& frame) = 0;
    // Completes and closes the file; "" on success, else why it failed.
    virtual std::string finish() = 0;
};

// A writer of the format into the file at path (created or emptied), for
// pictures of the mode; nullptr with the reason when it cannot start. A
// real-time writer must keep up with the refresh on a small machine.
std::unique_ptr<FrameWriter> open_frame_writer(RecordingFormat format, const std::string& path, ScreenMode mode,
                                               bool real_time, std::string& reason);

}  // namespace screen
