// How a recording went, and the line that tells the user at the end.
#pragma once

#include <cstdint>
#include <string>

namespace screen {

struct RecordingResult {
    std::string error;  // why the file was not written; "" when it was
    std::int64_t refreshes = 0;
    // Refreshes left out because the encoder had fallen behind.
    std::int64_t dropped = 0;
    // Refreshes at which the program was late: they began while it was
    // still drawing, or its wait woke up a refresh late, and show the last
    // frame it finished.
    std::int64_t late = 0;
    // The program never entered a graphics mode: there was nothing to record.
    bool empty = false;
    // The program switched to another graphics mode, where the file ends.
    bool ended_at_mode_switch = false;
};

// "recorded N refreshes into PATH, D dropped, L late", with the reasons
// when D or L is not 0.
std::string recording_summary(const RecordingResult& result, const std::string& path);

}  // namespace screen
