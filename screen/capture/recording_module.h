// The recording's encoders bring FFmpeg's libraries and giflib, well over a
// hundred shared libraries: they live in a module of their own, which only a
// run that records loads. The module's one entry point gives this table.
#pragma once

#include <memory>
#include <string>

#include "screen/capture/frame_writer.h"

namespace screen {

// Changes whenever the table below or a type it passes changes, so that a
// module of another build is refused and not misread.
inline constexpr int recording_module_version = 2;

struct RecordingModule {
    int version;
    std::unique_ptr<FrameWriter> (*open_frame_writer)(RecordingFormat format, const std::string& path, ScreenMode mode,
                                                      bool real_time, std::string& reason);
};

// The symbol the module exports: a function without arguments that returns
// a pointer to its RecordingModule.
inline constexpr char recording_module_entry[] = "screen_recording_module";

// Loads the module once: the one beside the program (its install layout,
// which the build tree repeats), else the one at the install path. false
// with the reason when neither can be loaded.
bool load_recording_module(std::string& reason);

// The loaded module, nullptr before load_recording_module succeeded.
const RecordingModule* recording_module();

}  // namespace screen
