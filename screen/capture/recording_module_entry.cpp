// The recording module's entry point: the one symbol it exports.
#include "screen/capture/gif_writer.h"
#include "screen/capture/recording_module.h"
#include "screen/capture/video_writer.h"

namespace screen {
namespace {

// Matroska and MP4 share the video writer, which gets the format to tell them apart; the GIF
// writer is not told whether the run is in real time.
std::unique_ptr<FrameWriter> open_writer(RecordingFormat format, const std::string& path, ScreenMode mode,
                                         bool real_time, std::string& reason) {
    if (format == RecordingFormat::gif) return open_gif_writer(path, mode, reason);
    return open_video_writer(format, path, mode, real_time, reason);
}

// Static storage keeps the table valid after the entry point has returned its address. The values
// must follow the member order of RecordingModule.
constexpr RecordingModule module{recording_module_version, open_writer};

}  // namespace
}  // namespace screen

// A DLL that marks an export exports that alone, not every symbol of the
// libraries linked into it.
#ifdef _WIN32
#define SCREEN_MODULE_EXPORT __declspec(dllexport)
#else
#define SCREEN_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" SCREEN_MODULE_EXPORT const screen::RecordingModule* screen_recording_module() {
    return &screen::module;
}
