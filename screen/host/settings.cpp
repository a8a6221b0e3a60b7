/*
 * Turns environment variables into a Settings value, starting from the defaults and checking one
 * variable after another. The first value that is refused ends the reading: the caller then gets
 * no settings at all, only a message that begins with the variable's name. default_output is
 * separate, for when no output was asked for.
 */
#include "screen/host/settings.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace screen {
namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    // Strictly longer, so a bare ending is no file name: ".png" has 4 characters, not more than 4,
    // and fails. The size test also keeps the subtraction from wrapping below zero.
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

SettingsResult read_settings(const std::function<const char*(const char*)>& lookup) {
    Settings settings;
    // An empty variable counts as unset, here and for the other variables, and leaves the default
    // in place.
    if (const char* output = lookup("SCREEN_OUTPUT"); output != nullptr && *output != '\0') {
        const std::string_view value = output;
        if (value == "window") {
            settings.output = OutputKind::window;
        } else if (value == "terminal") {
            settings.output = OutputKind::terminal;
        } else if (value == "none") {
            settings.output = OutputKind::none;
        } else {
            return {std::nullopt, "SCREEN_OUTPUT must be window, terminal or none, not \"" + std::string(value) + "\""};
        }
    }
    if (const char* pace = lookup("SCREEN_PACE"); pace != nullptr && *pace != '\0') {
        const std::string_view value = pace;
        if (value != "refresh" && value != "none") {
            return {std::nullopt, "SCREEN_PACE must be refresh or none, not \"" + std::string(value) + "\""};
        }
        settings.pace_frames = value == "refresh";
    }
    if (const char* frames = lookup("SCREEN_FRAMES"); frames != nullptr && *frames != '\0') {
        // from_chars takes no sign or space, and its count is 64 bits on
        // every host (long is 32 on Windows).
        const std::string_view text = frames;
        std::int64_t value = 0;
        const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character it cannot use, so "12x" yields 12 without a
        // failure and only the end pointer shows the rest. A number too large for 64 bits is
        // reported through failure. 0 is refused because frame_limit already holds it when no
        // count is set.
        if (failure != std::errc() || end != text.data() + text.size() || value < 1) {
            return {std::nullopt, "SCREEN_FRAMES must be a whole number of at least 1, not \"" + std::string(frames) + "\""};
        }
        settings.frame_limit = value;
    }
    if (const char* shot = lookup("SCREEN_SHOT"); shot != nullptr && *shot != '\0') {
        if (!ends_with(shot, ".png")) {
            return {std::nullopt, "SCREEN_SHOT must name a .png file, not \"" + std::string(shot) + "\""};
        }
        settings.shot_path = shot;
    }
    if (const char* record = lookup("SCREEN_RECORD"); record != nullptr && *record != '\0') {
        // Checked before the format, so a build that cannot record gives this reason even for a
        // bad file name.
        if (!SCREEN_RECORDING) return {std::nullopt, "SCREEN_RECORD is set, but this build cannot record"};
        const std::optional<RecordingFormat> format = recording_format_of(record);
        if (!format) {
            return {std::nullopt, "SCREEN_RECORD must name a .mkv, .mp4 or .gif file, not \"" + std::string(record) + "\""};
        }
        settings.record_path = record;
        settings.record_format = *format;
    }
    if (const char* clock = lookup("SCREEN_CLOCK"); clock != nullptr && *clock != '\0') {
        const std::string_view value = clock;
        if (value != "real" && value != "virtual") {
            return {std::nullopt, "SCREEN_CLOCK must be real or virtual, not \"" + std::string(value) + "\""};
        }
        settings.virtual_clock = value == "virtual";
    }
    return {settings, ""};
}

OutputKind default_output(bool display_available, bool stdout_is_terminal) {
    if (display_available) return OutputKind::window;
    if (stdout_is_terminal) return OutputKind::terminal;
    return OutputKind::none;
}

}  // namespace screen
