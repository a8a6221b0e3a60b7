/*
 * Runs the platform services against the real operating system: putting files in place, finding
 * modules and symbols, telling streams apart, and waiting. The file tests take a pending file from
 * create_pending through writing to commit_pending or discard_pending, then check both the
 * target's bytes and the number of entries in the folder, which shows a leftover partial file. The
 * wait tests use the real clock and check only that a wait was long enough, since a busy machine
 * may stretch it. open_main_wake has to succeed before wake_main and wait_main are used.
 */
#include "screen/platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "screen/platform/module_loader.h"
#include "screen/platform/replace_file.h"
#include "screen/platform/test_pipe.h"

namespace screen::platform {
namespace {

// Reads in binary, so that no system converts line ends. A file that cannot be opened gives "",
// the same as an empty one.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test works in a new folder with a random name, so entry_count sees only what that test left
// there.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        directory = std::filesystem::temp_directory_path() / ("platform_test." + std::to_string(std::random_device{}()));
        // create_directory returns false for a folder that already exists, so a name already taken
        // fails the test here.
        ASSERT_TRUE(std::filesystem::create_directory(directory));
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::size_t entry_count() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory), {}));
    }

    std::filesystem::path directory;
};

// Putting a file in place must work over an existing file too: a plain
// rename does not on every system.
TEST_F(PlatformFiles, ACommittedFileTakesTheTargetsPlaceOverAnOldOne) {
    const std::string path = (directory / "shot.png").string();
    for (const std::string_view bytes : {"first", "second, longer"}) {
        int error = 0;
        PendingFile pending = create_pending(path, error);
        ASSERT_GE(pending.fd, 0) << std::strerror(error);
        // Written through write_path and not fd, as a library that opens its own file would; for
        // an unnamed file on Linux this is a path under /proc/self/fd.
        std::FILE* stream = std::fopen(pending.write_path.c_str(), "wb");
        ASSERT_NE(stream, nullptr) << pending.write_path;
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        // Closing flushes the stream's buffer; bytes still in it at the commit would be missing
        // from the file put in place.
        ASSERT_EQ(std::fclose(stream), 0);
        // Until then the old file is the one under the name.
        if (bytes == "second, longer") {
            EXPECT_EQ(contents(path), "first");
        }
        ASSERT_EQ(commit_pending(pending), 0);
        EXPECT_EQ(contents(path), bytes);
        EXPECT_EQ(entry_count(), 1U);
    }
}

TEST_F(PlatformFiles, TargetsThatCannotBeWrittenGiveTheirErrorNumberAndLeaveNothing) {
    // The first path lies in a folder that does not exist, the second is itself a folder. Both the
    // check beforehand and the creation must report the same number.
    const struct {
        std::filesystem::path path;
        int error;
    } cases[] = {
        {directory / "missing" / "shot.png", ENOENT},
        {directory, EISDIR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_replaceable(c.path.string()), c.error) << c.path;
        int error = 0;
        PendingFile pending = create_pending(c.path.string(), error);
        EXPECT_LT(pending.fd, 0) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_EQ(entry_count(), 0U);
}

TEST_F(PlatformFiles, ADiscardedFileLeavesTheOldOneAlone) {
    const std::string path = (directory / "run.mkv").string();
    // The temporary stream closes at the end of this statement, so the old bytes are in the file
    // before the pending one is made.
    std::ofstream(path, std::ios::binary) << "old";
    int error = 0;
    // The default naming may give a file without a name and leave partial_path empty, which the
    // name checks below could not use.
    PendingFile pending = create_pending(path, error, PendingNaming::marked_name);
    ASSERT_GE(pending.fd, 0) << std::strerror(error);
    write_all(pending.fd, "new, unfinished");
    // An unfinished file's name says so, and hides it from a plain listing.
    EXPECT_EQ(std::filesystem::path(pending.partial_path).filename().string().front(), '.');
    EXPECT_TRUE(pending.partial_path.ends_with(".partial")) << pending.partial_path;
    discard_pending(pending);
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entry_count(), 1U);
    EXPECT_TRUE(remove_file(path));
    EXPECT_FALSE(remove_file(path));
}

TEST(PlatformModules, ALoadedLibraryIsFoundByNameAndAMissingModuleGivesItsReason) {
#ifdef _WIN32
    const char* const library = "kernel32.dll";
    const char* const symbol = "GetCurrentProcessId";
#else
    // The lookup loads nothing, so the library has to be one the test process already has.
    const char* const library = "libc.so.6";
    const char* const symbol = "getpid";
#endif
    EXPECT_NE(loaded_library_symbol(library, symbol), nullptr);
    EXPECT_EQ(loaded_library_symbol(library, "no_such_symbol"), nullptr);
    EXPECT_EQ(loaded_library_symbol("no_such_library.so.1", symbol), nullptr);

    const std::string folder = executable_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::string reason;
    // The folder ends with a separator, so the name is appended directly.
    EXPECT_EQ(load_module(folder + "no_such_module", reason), nullptr);
    EXPECT_NE(reason.find("no_such_module"), std::string::npos) << reason;
}

TEST(PlatformStreams, APipeIsNeitherConsoleNorNullDevice) {
    testing::TestPipe pipe;
    ASSERT_TRUE(pipe.ok());
    EXPECT_EQ(stream_kind(pipe.read_fd()), StreamKind::other);
    EXPECT_EQ(stream_kind(pipe.write_fd()), StreamKind::other);
}

TEST(PlatformWaits, SleepsNeverEndBeforeTheirDeadline) {
    prepare_waiting_thread();
    // A wait of 0 covers a deadline that has already come when the sleep starts.
    for (const std::int64_t wait_ns : {0LL, 50'000LL, 700'000LL, 3'000'000LL, 14'000'000LL}) {
        const std::int64_t deadline_ns = monotonic_now_ns() + wait_ns;
        sleep_until_ns(deadline_ns);
        EXPECT_GE(monotonic_now_ns(), deadline_ns) << wait_ns;
    }
    // A deadline a millisecond in the past must simply return.
    sleep_until_ns(monotonic_now_ns() - 1'000'000);
}

TEST(PlatformWaits, TheMainThreadsWaitEndsOnAWakeFromAnotherThread) {
    std::string reason;
    ASSERT_TRUE(open_main_wake(reason)) << reason;
    std::thread waker([] { wake_main(); });
    // With no descriptors and no time-out, only the wake ends this wait. It may come before the
    // wait begins, so it has to be kept until then, or the test hangs.
    wait_main(-1, -1, -1);
    waker.join();
    // A wait with a time-out and nothing to wake it ends too.
    const std::int64_t started_ns = monotonic_now_ns();
    // The wait before must have used up its wake, or this one would return at once. The check asks
    // for 1 ms of the 2, which leaves room for a coarse timer.
    wait_main(-1, -1, 2);
    EXPECT_GE(monotonic_now_ns() - started_ns, 1'000'000);
}

}  // namespace
}  // namespace screen::platform
