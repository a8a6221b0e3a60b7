/*
 * Chooses the recording format from the end of the file name, matching case exactly, so that
 * "run.GIF" has no format.
 */
#include "screen/capture/recording_format.h"

namespace screen {

std::optional<RecordingFormat> recording_format_of(std::string_view path) {
    const auto ends_with = [&](std::string_view suffix) {
        // The strict comparison refuses a path that is only the suffix, such as ".mkv", and keeps
        // the subtraction from wrapping below zero.
        return path.size() > suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
    };
    if (ends_with(".mkv")) return RecordingFormat::matroska;
    if (ends_with(".mp4")) return RecordingFormat::mp4;
    if (ends_with(".gif")) return RecordingFormat::gif;
    return std::nullopt;
}

}  // namespace screen
