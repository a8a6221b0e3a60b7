#include "screen/capture/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace screen {
namespace {

TEST(GifTiming, RefreshStartsRoundToTheNearestHundredthWithoutDrift) {
    struct Case {
        std::int64_t refresh, lines_per_frame, start_cs;
    };
    const Case cases[] = {
        {0, 449, 0},   {1, 449, 1},   {2, 449, 3},    {7, 449, 10},  {700, 449, 999},
        {1, 525, 2},   {3, 525, 5},   {599, 525, 999},
        // A whole hour of refreshes: still the exact time, to the hundredth.
        {31'469LL * 36, 449, 449LL * 3'600}, {31'469LL * 36, 525, 525LL * 3'600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refresh_start_cs(c.refresh, c.lines_per_frame), c.start_cs)
            << c.refresh << " refreshes of " << c.lines_per_frame << " lines";
    }
}

// 256 distinct colours.
Palette test_palette() {
    Palette palette{};
    for (int entry = 0; entry < 256; ++entry) {
        palette[entry] = {static_cast<std::uint8_t>(entry % 64), static_cast<std::uint8_t>(entry / 64),
                          static_cast<std::uint8_t>(63 - entry % 64)};
    }
    return palette;
}

// The delay of every frame of a GIF file, in hundredths of a second.
std::vector<int> gif_delays(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (gif == nullptr) return {};
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    std::vector<int> delays;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &error);
    return delays;
}

// Each frame lasts until the next one's refresh begins, starts rounded on
// their own (at 449 lines: refresh 1 at 1/100 s, 2 at 3, 3 at 4); a frame
// too short to keep 2/100 s is merged into the one before, the last one
// too; a delay beyond the 16-bit field goes on in further frames.
TEST(GifDelays, FollowTheRefreshesToTheEndAndFitTheirField) {
    struct Shown {
        std::int64_t refresh, refreshes;
    };
    struct Case {
        const char* what;
        std::vector<Shown> frames;
        std::vector<int> delays;
    };
    const Case cases[] = {
        {"a frame too soon after the one before", {{0, 1}, {1, 1}}, {3}},
        {"a last frame too short for its own delay", {{0, 2}, {2, 1}}, {4}},
        {"a lone frame of one refresh", {{0, 1}}, {1}},
        {"670 s of one picture", {{0, 46'959}, {46'959, 2}}, {65'535, 1'466, 3}},
        {"a remainder of 1/100 s after the longest delay", {{0, 45'932}, {45'932, 2}}, {65'533, 3, 3}},
    };
    std::string pattern = (std::filesystem::temp_directory_path() / "gif_delays.XXXXXX").string();
    const std::string directory = mkdtemp(pattern.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = directory + "/delays.gif";
        std::string reason;
        std::unique_ptr<FrameWriter> writer = open_gif_writer(file, ScreenMode::Mode13, reason);
        ASSERT_TRUE(writer) << reason;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            RecordedFrame frame;
            frame.refresh = c.frames[i].refresh;
            frame.refreshes = c.frames[i].refreshes;
            frame.entries.assign(320 * 200, static_cast<std::uint8_t>(i + 1));
            frame.palette = test_palette();
            ASSERT_EQ(writer->write(frame), "");
        }
        ASSERT_EQ(writer->finish(), "");
        EXPECT_EQ(gif_delays(file), c.delays);
    }
    std::filesystem::remove_all(directory);
}

// The file is opened by the writer itself: what was there before is
// replaced whole, and a file that cannot be made says the system's reason.
TEST(GifOpen, ReplacesAnOlderFileAndSaysWhyItCannotOpen) {
    std::string pattern = (std::filesystem::temp_directory_path() / "gif_open.XXXXXX").string();
    const std::string directory = mkdtemp(pattern.data());
    const std::string file = directory + "/run.gif";
    std::ofstream(file, std::ios::binary) << std::string(200'000, 'x');
    std::string reason;
    std::unique_ptr<FrameWriter> writer = open_gif_writer(file, ScreenMode::Mode13, reason);
    ASSERT_TRUE(writer) << reason;
    RecordedFrame frame;
    frame.refresh = 0;
    frame.refreshes = 1;
    frame.entries.assign(320 * 200, 7);
    frame.palette = test_palette();
    ASSERT_EQ(writer->write(frame), "");
    ASSERT_EQ(writer->finish(), "");
    std::ifstream written(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
    ASSERT_LT(bytes.size(), 200'000u) << "the older file's bytes are left behind the animation";
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(bytes.back(), ';') << "the animation does not end with its trailer";

    const std::string missing = directory + "/missing/run.gif";
    EXPECT_FALSE(open_gif_writer(missing, ScreenMode::Mode13, reason));
    EXPECT_EQ(reason, "cannot open " + missing + ": " + std::strerror(ENOENT));
    std::filesystem::remove_all(directory);
}

// A disk that is full: the reason is the system's, whether the write that
// fails is one of a frame's or, for a file small enough to sit in the
// buffer until the end, the one that closes it.
TEST(GifWriteErrors, SayTheSystemsReason) {
    struct Case {
        const char* what;
        int frames;
        bool fails_at_finish;
    };
    const Case cases[] = {{"frames too large for the buffer", 4, false}, {"one small frame", 1, true}};
    const std::string reason = std::string("cannot write: ") + std::strerror(ENOSPC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        std::unique_ptr<FrameWriter> writer = open_gif_writer("/dev/full", ScreenMode::Mode13, error);
        ASSERT_TRUE(writer) << error;
        for (int i = 0; i < c.frames && error.empty(); ++i) {
            RecordedFrame frame;
            frame.refresh = 3 * i;
            frame.refreshes = 3;
            frame.entries.resize(320 * 200);
            // Little that compresses: every frame is written at its size.
            for (std::size_t j = 0; j < frame.entries.size(); ++j) {
                frame.entries[j] = c.frames == 1 ? 0 : static_cast<std::uint8_t>(j * 7 + static_cast<std::size_t>(i));
            }
            frame.palette = test_palette();
            error = writer->write(frame);
        }
        if (c.fails_at_finish) {
            EXPECT_EQ(error, "");
            error = writer->finish();
        }
        EXPECT_EQ(error, reason);
    }
}

}  // namespace
}  // namespace screen
