/*
 * Runs read_settings on small maps in place of the real environment, so the tests neither depend
 * on nor change the variables of the process. They cover the defaults, accepted values, the limits
 * of the frame count and refused values with their messages; default_output is checked over both
 * of its inputs.
 */
#include "screen/host/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace screen {
namespace {

// The lookup hands out pointers into the map's strings; they stay valid because the map outlives
// the call. A missing name gives a null pointer, as getenv does.
SettingsResult read(const std::map<std::string, std::string>& environment) {
    return read_settings([&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    });
}

TEST(Settings, DefaultsWhenNothingIsSet) {
    const SettingsResult result = read({});
    ASSERT_TRUE(result.settings);
    // Unset stays distinct from none: it leaves the choice to the host.
    EXPECT_FALSE(result.settings->output);
    EXPECT_TRUE(result.settings->pace_frames);
    EXPECT_EQ(result.settings->frame_limit, 0);
    EXPECT_EQ(result.settings->shot_path, "");
    EXPECT_EQ(result.settings->record_path, "");
    EXPECT_FALSE(result.settings->virtual_clock);
}

TEST(Settings, ReadsEveryValidValue) {
    const SettingsResult result =
        read({{"SCREEN_OUTPUT", "none"}, {"SCREEN_PACE", "none"}, {"SCREEN_FRAMES", "193"}, {"SCREEN_SHOT", "out/f.png"}});
    ASSERT_TRUE(result.settings) << result.error;
    EXPECT_EQ(result.settings->output, OutputKind::none);
    EXPECT_FALSE(result.settings->pace_frames);
    EXPECT_EQ(result.settings->frame_limit, 193);
    EXPECT_EQ(result.settings->shot_path, "out/f.png");
    EXPECT_EQ(read({{"SCREEN_OUTPUT", "window"}}).settings->output, OutputKind::window);
    EXPECT_EQ(read({{"SCREEN_OUTPUT", "terminal"}}).settings->output, OutputKind::terminal);
    EXPECT_TRUE(read({{"SCREEN_PACE", "refresh"}}).settings->pace_frames);
    EXPECT_TRUE(read({{"SCREEN_CLOCK", "virtual"}}).settings->virtual_clock);
    EXPECT_FALSE(read({{"SCREEN_CLOCK", "real"}}).settings->virtual_clock);
}

TEST(Settings, FrameCountsReachSixtyFourBitsOnEveryHost) {
    // 2147483648 is one past the largest signed 32-bit value, 4294967296 would become 0 if cut to
    // 32 bits, and 9223372036854775807 is the largest count accepted. Leading zeros are allowed:
    // 007 reads as 7.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1", 1},
        {"2147483648", 2'147'483'648},
        {"4294967296", 4'294'967'296},
        {"9223372036854775807", 9'223'372'036'854'775'807},
        {"007", 7},
    };
    for (const auto& [text, count] : cases) {
        const SettingsResult result = read({{"SCREEN_FRAMES", text}});
        ASSERT_TRUE(result.settings) << text << ": " << result.error;
        EXPECT_EQ(result.settings->frame_limit, count) << text;
    }
}

TEST(Settings, TheRecordingFormatFollowsTheFileNamesEnding) {
    // "a.b.gif" has two dots: only the last ending decides the format.
    const std::pair<const char*, RecordingFormat> cases[] = {
        {"run.mkv", RecordingFormat::matroska}, {"out/run.mp4", RecordingFormat::mp4},
        {"a.b.gif", RecordingFormat::gif}};
    for (const auto& [path, format] : cases) {
        const SettingsResult result = read({{"SCREEN_RECORD", path}});
        // Here even a good name is refused, so the format checks below cannot apply.
        if (!SCREEN_RECORDING) {
            EXPECT_FALSE(result.settings) << "a build that cannot record accepted " << path;
            continue;
        }
        ASSERT_TRUE(result.settings) << result.error;
        EXPECT_EQ(result.settings->record_path, path);
        EXPECT_EQ(result.settings->record_format, format) << path;
    }
}

TEST(Settings, RefusesMalformedValuesWithAReason) {
    // The frame counts fail in different ways: 0 and -3 parse but are below 1, "12x" and "5 "
    // leave characters unread, a leading space or plus stops the parse at once, and the two long
    // numbers overflow, 9223372036854775808 by just one.
    const std::map<std::string, std::string> refused[] = {
        {{"SCREEN_OUTPUT", "fullscreen"}}, {{"SCREEN_PACE", "fast"}},       {{"SCREEN_FRAMES", "0"}},
        {{"SCREEN_FRAMES", "-3"}},         {{"SCREEN_FRAMES", "12x"}},      {{"SCREEN_FRAMES", " 5"}},
        {{"SCREEN_FRAMES", "+5"}},         {{"SCREEN_FRAMES", "99999999999999999999"}},
        {{"SCREEN_FRAMES", "9223372036854775808"}}, {{"SCREEN_FRAMES", "5 "}},
        {{"SCREEN_SHOT", "picture.bmp"}},  {{"SCREEN_SHOT", ".png"}},
        {{"SCREEN_RECORD", "run.avi"}},    {{"SCREEN_RECORD", ".mkv"}},     {{"SCREEN_RECORD", "run.MKV.txt"}},
        {{"SCREEN_CLOCK", "fast"}},
    };
    for (const auto& environment : refused) {
        const SettingsResult result = read(environment);
        EXPECT_FALSE(result.settings) << environment.begin()->second;
        // Each map holds one variable, so begin() is the one refused, and its name must appear in
        // the message.
        EXPECT_NE(result.error.find(environment.begin()->first), std::string::npos) << result.error;
    }
}

TEST(Settings, DefaultOutputPrefersWindowThenTerminal) {
    EXPECT_EQ(default_output(true, true), OutputKind::window);
    EXPECT_EQ(default_output(true, false), OutputKind::window);
    EXPECT_EQ(default_output(false, true), OutputKind::terminal);
    EXPECT_EQ(default_output(false, false), OutputKind::none);
}

}  // namespace
}  // namespace screen
