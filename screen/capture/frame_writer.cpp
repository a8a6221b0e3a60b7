/*
 * Forwards the opening of a frame writer to the recording module, loading that first.
 */
#include "screen/capture/frame_writer.h"

#include "screen/capture/recording_module.h"

namespace screen {

std::unique_ptr<FrameWriter> open_frame_writer(RecordingFormat format, const std::string& path, ScreenMode mode,
                                               bool real_time, std::string& reason) {
    // Must precede the recording_module() dereference; a failed load returns nullptr here.
    if (!load_recording_module(reason)) return nullptr;
    return recording_module()->open_frame_writer(format, path, mode, real_time, reason);
}

}  // namespace screen
