// The picture is encoded in memory first, so that a failure of the encoder
// leaves no file at all.
#include "screen/capture/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/capture/screenshot_png.h"
#include "screen/platform/open_file.h"
#include "screen/platform/replace_file.h"

namespace screen {

std::string write_screenshot(const Screen& screen, const std::string& path, std::string* placed_at) {
    if (screen.mode() == ScreenMode::TextMode) return "the screen is in text mode";
    const std::vector<std::uint8_t> bytes = encode_screenshot(take_screenshot_picture(screen));
    if (bytes.empty()) return "cannot write " + path + ": the picture could not be encoded";

    int error = 0;
    platform::PendingFile pending = platform::create_pending(path, error);
    if (pending.fd < 0) return "cannot write " + path + ": " + std::strerror(error);
    // A stream of its own, so that the pending file stays open to be put in
    // place.
    std::FILE* file = platform::open_file(pending.write_path, "wb");
    if (file == nullptr) {
        error = errno;
        platform::discard_pending(pending);
        return "cannot write " + path + ": " + std::strerror(error);
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) {
        platform::discard_pending(pending);
        return "cannot write " + path + ": " + std::strerror(error);
    }
    if (const int commit_error = platform::commit_pending(pending); commit_error != 0) {
        return "cannot write " + path + ": " + std::strerror(commit_error);
    }
    if (placed_at != nullptr) *placed_at = pending.target;
    return "";
}

}  // namespace screen
