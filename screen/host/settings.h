// The environment settings that choose how the picture is shown, captured or
// ended. None of them changes what a program draws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "screen/capture/recording_format.h"

namespace screen {

enum class OutputKind { window, terminal, none };

struct Settings {
    // Unset: chosen from what the host offers.
    std::optional<OutputKind> output;
    bool pace_frames = true;
    std::int64_t frame_limit = 0;
    std::string shot_path;
    // Every refresh from the first graphics mode on, into this file.
    std::string record_path;
    RecordingFormat record_format = RecordingFormat::matroska;
    // The refresh timeline follows the program instead of the wall clock.
    bool virtual_clock = false;
};

struct SettingsResult {
    std::optional<Settings> settings;
    std::string error;  // why the settings were refused
};

// Reads SCREEN_OUTPUT, SCREEN_PACE, SCREEN_FRAMES, SCREEN_SHOT, SCREEN_RECORD
// and SCREEN_CLOCK through the given lookup (getenv in the programs).
SettingsResult read_settings(const std::function<const char*(const char*)>& lookup);

// The output for an unset SCREEN_OUTPUT: a window when a display is
// available, else the terminal when standard output is one, else none.
OutputKind default_output(bool display_available, bool stdout_is_terminal);

}  // namespace screen
