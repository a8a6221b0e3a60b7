/*
 * Builds the one-line report of a recording, adding the reason for dropped or late refreshes only
 * when there were some.
 */
#include "screen/capture/recording_result.h"

namespace screen {

std::string recording_summary(const RecordingResult& result, const std::string& path) {
    // Only a count of exactly 1 is singular: 0 gives "recorded 0 refreshes".
    std::string line = "recorded " + std::to_string(result.refreshes) +
                       (result.refreshes == 1 ? " refresh" : " refreshes") + " into " + path + ", " +
                       std::to_string(result.dropped) + " dropped";
    if (result.dropped > 0) line += " because the encoder fell behind";
    line += ", " + std::to_string(result.late) + " late";
    if (result.late > 0) line += " (the program was still drawing: they show the last frame it finished)";
    return line;
}

}  // namespace screen
