// The kinds of file a recording can be, chosen by the file name's ending.
#pragma once

#include <optional>
#include <string_view>

namespace screen {

enum class RecordingFormat {
    matroska,  // .mkv: lossless ZMBV, the mode's own size and palette
    mp4,       // .mp4: H.264 for browsers, scaled to 4:3
    gif,       // .gif: an animation with each frame's own palette
};

// The format for a file name, none for an ending no format has.
std::optional<RecordingFormat> recording_format_of(std::string_view path);

}  // namespace screen
