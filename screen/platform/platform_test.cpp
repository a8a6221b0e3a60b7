#include "screen/platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "screen/testing/test_pipe.h"

namespace screen::platform {
namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        directory = std::filesystem::temp_directory_path() / ("platform_test." + std::to_string(std::random_device{}()));
        ASSERT_TRUE(std::filesystem::create_directory(directory));
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // A temporary file beside path holding the bytes, flushed to the disk.
    std::string written_beside(const std::string& path, std::string_view bytes) {
        int error = 0;
        const TemporaryFile file = create_temporary_beside(path, error);
        EXPECT_GE(file.fd, 0) << error;
        write_all(file.fd, bytes);
        EXPECT_EQ(flush_to_disk(file.fd), 0);
        close_file(file.fd);
        return file.path;
    }

    std::filesystem::path directory;
};

// Replacing must work over an existing file too: a plain rename does not
// on every system.
TEST_F(PlatformFiles, ReplaceFilePutsTheNewFileInPlaceOfTheOld) {
    const std::string path = (directory / "shot.png").string();
    for (const std::string_view bytes : {"first", "second, longer"}) {
        const std::string temporary = written_beside(path, bytes);
        ASSERT_EQ(replace_file(temporary, path), 0);
        EXPECT_EQ(contents(path), bytes);
        EXPECT_FALSE(std::filesystem::exists(temporary));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1);
}

TEST_F(PlatformFiles, FailuresGiveTheirErrorNumber) {
    int error = 0;
    EXPECT_LT(create_temporary_beside((directory / "missing" / "shot.png").string(), error).fd, 0);
    EXPECT_NE(error, 0);
    const std::string temporary = written_beside((directory / "shot.png").string(), "bytes");
    EXPECT_NE(replace_file(temporary, (directory / "missing" / "shot.png").string()), 0);
    EXPECT_NE(flush_file_to_disk((directory / "missing").string()), 0);
    EXPECT_EQ(flush_file_to_disk(temporary), 0);
    remove_file(temporary);
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST(PlatformStreams, APipeIsNeitherConsoleNorNullDevice) {
    testing::TestPipe pipe;
    ASSERT_TRUE(pipe.ok());
    EXPECT_EQ(stream_kind(pipe.read_fd()), StreamKind::other);
    EXPECT_EQ(stream_kind(pipe.write_fd()), StreamKind::other);
}

TEST(PlatformWaits, SleepsNeverEndBeforeTheirDeadline) {
    prepare_waiting_thread();
    for (const std::int64_t wait_ns : {0LL, 50'000LL, 700'000LL, 3'000'000LL, 14'000'000LL}) {
        const std::int64_t deadline_ns = monotonic_now_ns() + wait_ns;
        sleep_until_ns(deadline_ns);
        EXPECT_GE(monotonic_now_ns(), deadline_ns) << wait_ns;
    }
    sleep_until_ns(monotonic_now_ns() - 1'000'000);
}

TEST(PlatformWaits, TheMainThreadsWaitEndsOnAWakeFromAnotherThread) {
    std::string reason;
    ASSERT_TRUE(open_main_wake(reason)) << reason;
    std::thread waker([] { wake_main(); });
    wait_main(-1, -1, -1);
    waker.join();
    // A wait with a time-out and nothing to wake it ends too.
    const std::int64_t started_ns = monotonic_now_ns();
    wait_main(-1, -1, 2);
    EXPECT_GE(monotonic_now_ns() - started_ns, 1'000'000);
}

}  // namespace
}  // namespace screen::platform
