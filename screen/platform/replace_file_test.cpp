#include "screen/platform/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "screen/platform/inode_flags.h"

namespace screen::platform {
namespace {

namespace fs = std::filesystem;

// Tests loop over both, since the default naming alone would leave the marked-name path untried
// wherever unnamed files work.
constexpr PendingNaming namings[] = {PendingNaming::unnamed_where_possible, PendingNaming::marked_name};

std::string naming_name(PendingNaming naming) {
    return naming == PendingNaming::marked_name ? "marked name" : "unnamed";
}

// A missing file reads as "", the same as an empty one; the tests tell them apart through
// entries().
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A process number above the system's largest, which no process can have.
long no_such_process() {
    long largest = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> largest;
    return largest + 1;
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Opens the file a second time by write_path, as a writer that takes a path would, and leaves
// file.fd open for the commit or discard. A failed ASSERT here returns from this helper only, not
// from the test that called it.
void write_pending(const PendingFile& file, const std::string& text) {
    std::FILE* stream = std::fopen(file.write_path.c_str(), "wb");
    ASSERT_NE(stream, nullptr) << file.write_path;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fclose(stream);
}


class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/replace_file_test.XXXXXX";
        directory = mkdtemp(pattern);
    }
    void TearDown() override {
        for (const auto& [path, flag] : flagged) set_inode_flag(path, flag, false);
        fs::remove_all(directory);
    }

    // Sets the flag on path, to be cleared again at the end; false (with
    // why) where this file system or this user cannot.
    bool flag(const fs::path& path, int flag_bit, std::string& why) {
        if (const int error = set_inode_flag(path, flag_bit, true); error != 0) {
            why = "cannot set an inode flag on " + path.string() + ": " + std::strerror(error);
            return false;
        }
        flagged.emplace_back(path, flag_bit);
        return true;
    }

    // Names starting with a dot are listed too, which is what makes marked files visible. A set
    // makes the comparison independent of the order the folder is read in.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path directory;
    std::vector<std::pair<fs::path, int>> flagged;
};

TEST_F(ReplaceFileTest, TargetsThatCannotBeReplacedAreToldAtOnceAndLeaveNothing) {
    fs::create_directory(directory / "folder");
    write_file(directory / "file", "not a folder");
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {(directory / "new.png").string(), 0},
        {(directory / "file").string(), 0},
        {(directory / "folder").string(), EISDIR},
        {(directory / "missing" / "shot.png").string(), ENOENT},
        {(directory / "file" / "shot.png").string(), ENOTDIR},
        // A file system that takes no new files: its root folder is
        // writable by root alone.
        {"/proc/shot.png", geteuid() == 0 ? ENOENT : EACCES},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_replaceable(c.path), c.error) << c.path;
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"file", "folder"}));
    EXPECT_EQ(contents(directory / "file"), "not a folder");
}

// Files no rename may replace, whoever asks: refused before anything is
// written, in the same words the rename would have used, and left as they
// were. An append-only folder takes a new name but gives none up, so only
// the unnamed file, linked straight to a name that is free, may be put there.
TEST_F(ReplaceFileTest, AFileTheFileSystemKeepsIsRefusedAtOnceAndLeftAsItWas) {
    struct Case {
        const char* what;
        bool flag_folder;  // else the target
        int flag;
        bool target_exists;
        int unnamed_error;
        int marked_error;
    };
    const Case cases[] = {
        {"an immutable file", false, FS_IMMUTABLE_FL, true, EPERM, EPERM},
        {"an append-only file", false, FS_APPEND_FL, true, EPERM, EPERM},
        {"a file in an append-only folder", true, FS_APPEND_FL, true, EPERM, EPERM},
        {"a new file in an append-only folder", true, FS_APPEND_FL, false, 0, EPERM},
    };
    int folder_number = 0;
    for (const Case& c : cases) {
        for (const PendingNaming naming : namings) {
            SCOPED_TRACE(std::string(c.what) + ", " + naming_name(naming));
            const fs::path folder = directory / std::to_string(folder_number++);
            fs::create_directory(folder);
            const fs::path target = folder / "shot.png";
            if (c.target_exists) write_file(target, "kept");
            if (std::string why; !flag(c.flag_folder ? folder : target, c.flag, why)) GTEST_SKIP() << why;
            const int expected = naming == PendingNaming::marked_name ? c.marked_error : c.unnamed_error;
            // The check before a run makes its file as the run will.
            EXPECT_EQ(check_replaceable(target.string()), c.unnamed_error);
            int error = 0;
            PendingFile file = create_pending(target.string(), error, naming);
            ASSERT_EQ(error, expected) << std::strerror(error);
            if (expected == 0) {
                ASSERT_GE(file.fd, 0);
                write_pending(file, "new picture");
                EXPECT_EQ(commit_pending(file), 0);
                EXPECT_EQ(contents(target), "new picture");
            } else {
                EXPECT_EQ(file.fd, -1);
                EXPECT_EQ(contents(target), c.target_exists ? "kept" : "");
            }
            std::set<std::string> names;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
                names.insert(entry.path().filename().string());
            }
            EXPECT_EQ(names, (c.target_exists || expected == 0 ? std::set<std::string>{"shot.png"}
                                                               : std::set<std::string>{}));
        }
    }
}

// The names the folder's entries were given and lost while it was watched,
// in order.
std::vector<std::string> name_events(int inotify_fd) {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(inotify_fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const char* kind = (event->mask & IN_CREATE) != 0       ? "created "
                               : (event->mask & IN_MOVED_FROM) != 0 ? "moved from "
                               : (event->mask & IN_MOVED_TO) != 0   ? "moved to "
                                                                    : "removed ";
            events.push_back(kind + std::string(event->name));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return events;
}

// A run killed at any moment leaves at most what the folder showed at that
// moment: a finished file under another name than its target's may show
// only for the instant between its link and its rename, and only where a
// file it replaces is there.
TEST_F(ReplaceFileTest, TheFinishedFileTakesAFreeNameDirectlyAndAnotherOnlyToReplaceAFile) {
    const std::string partial = ".shot.png." + std::to_string(getpid()) + ".partial";
    struct Case {
        const char* what;
        PendingNaming naming;
        bool target_before;
        bool target_while_written;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"unnamed, new target", PendingNaming::unnamed_where_possible, false, false, {"created shot.png"}},
        {"unnamed, replacing",
         PendingNaming::unnamed_where_possible,
         true,
         false,
         {"created " + partial, "moved from " + partial, "moved to shot.png"}},
        {"unnamed, the target made meanwhile",
         PendingNaming::unnamed_where_possible,
         false,
         true,
         {"created shot.png", "created " + partial, "moved from " + partial, "moved to shot.png"}},
        {"marked name, new target",
         PendingNaming::marked_name,
         false,
         false,
         {"created " + partial, "moved from " + partial, "moved to shot.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = directory / "shot.png";
        fs::remove(target);
        if (c.target_before) write_file(target, "old");
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0) << std::strerror(errno);
        ASSERT_GE(inotify_add_watch(watch, directory.c_str(), IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE), 0);
        int error = 0;
        PendingFile file = create_pending(target.string(), error, c.naming);
        ASSERT_GE(file.fd, 0) << std::strerror(error);
        write_pending(file, "new picture");
        if (c.target_while_written) write_file(target, "another run's");
        ASSERT_EQ(commit_pending(file), 0);
        EXPECT_EQ(name_events(watch), c.events);
        close(watch);
        EXPECT_EQ(contents(target), "new picture");
        EXPECT_EQ(entries(), std::set<std::string>{"shot.png"});
    }
}

TEST_F(ReplaceFileTest, ACompleteFileReplacesTheTargetAsAnOrdinaryFileAndNothingElseStays) {
    for (const PendingNaming naming : namings) {
        const fs::path target = directory / "shot.png";
        // Puts the old contents back for the second naming, whose target the first round has
        // already replaced.
        write_file(target, "old");
        int error = 0;
        PendingFile file = create_pending(target.string(), error, naming);
        ASSERT_GE(file.fd, 0) << naming_name(naming) << ": " << std::strerror(error);
        write_pending(file, "new picture");
        EXPECT_EQ(contents(target), "old") << "the target changes only when the file is complete";
        ASSERT_EQ(commit_pending(file), 0) << naming_name(naming);
        EXPECT_EQ(contents(target), "new picture") << naming_name(naming);
        EXPECT_EQ(entries(), std::set<std::string>{"shot.png"}) << naming_name(naming);
        // umask can only be read by setting it, so it is set to 0 and put back at once.
        const mode_t mask = umask(0);
        umask(mask);
        // The mode an ordinary newly created file gets: a mask of 022 gives 0644. A pending file
        // made with private permissions must have them widened before it takes the name.
        EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0666 & ~mask)) << naming_name(naming);
    }
}

// The old target is there throughout, so this shows both that the half-written data is gone and
// that the target was not touched.
TEST_F(ReplaceFileTest, ADiscardedFileLeavesTheFolderAsItWas) {
    for (const PendingNaming naming : namings) {
        write_file(directory / "run.gif", "old");
        int error = 0;
        PendingFile file = create_pending((directory / "run.gif").string(), error, naming);
        ASSERT_GE(file.fd, 0);
        write_pending(file, "half");
        discard_pending(file);
        EXPECT_EQ(entries(), std::set<std::string>{"run.gif"}) << naming_name(naming);
        EXPECT_EQ(contents(directory / "run.gif"), "old");
    }
}

TEST_F(ReplaceFileTest, ASymbolicLinkStaysAndTheFileItLeadsToIsReplaced) {
    fs::create_directory(directory / "real");
    write_file(directory / "real" / "run.mkv", "old");
    struct Case {
        const char* link;
        fs::path leads_to;  // as the link says it
        fs::path file;      // the file that gets the contents
    };
    const Case cases[] = {
        {"absolute.mkv", directory / "real" / "run.mkv", directory / "real" / "run.mkv"},
        {"relative.mkv", "real/run.mkv", directory / "real" / "run.mkv"},
        // A link to a link, and one whose file is yet to be made.
        {"chain.mkv", "absolute.mkv", directory / "real" / "run.mkv"},
        {"dangling.mkv", "real/new.mkv", directory / "real" / "new.mkv"},
    };
    // All links exist before the first write, as chain.mkv goes through absolute.mkv. A commit
    // that replaced a link by a file would therefore show in the later cases too.
    for (const Case& c : cases) fs::create_symlink(c.leads_to, directory / c.link);
    for (const Case& c : cases) {
        int error = 0;
        PendingFile file = create_pending((directory / c.link).string(), error);
        ASSERT_GE(file.fd, 0) << c.link << ": " << std::strerror(error);
        // Three of the links lead to the same file, so the link's name in the text proves that
        // this round's write arrived and not an earlier one's.
        write_pending(file, std::string("through ") + c.link);
        ASSERT_EQ(commit_pending(file), 0) << c.link;
        EXPECT_TRUE(fs::is_symlink(directory / c.link)) << c.link;
        // Compares the link's own text, so a relative link must still be relative and a chain must
        // still point to the next link.
        EXPECT_EQ(fs::read_symlink(directory / c.link), c.leads_to) << c.link;
        EXPECT_EQ(contents(c.file), std::string("through ") + c.link) << c.link;
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"absolute.mkv", "relative.mkv", "chain.mkv", "dangling.mkv", "real"}));
}

// A process that is killed gives up its descriptors and nothing else: the
// pending file's is closed, the rest stays as the process left it. (The
// programs' own kill test does this with a real SIGKILL; forking here would
// not run under the emulator the cross build's tests use.)
TEST_F(ReplaceFileTest, AFileLeftUnfinishedKeepsTheTargetAndAtMostAMarkedFileTheNextRunRemoves) {
    for (const PendingNaming naming : namings) {
        const fs::path target = directory / "run.mkv";
        write_file(target, "old");
        int error = 0;
        PendingFile file = create_pending(target.string(), error, naming);
        ASSERT_GE(file.fd, 0);
        write_pending(file, "half a recording");
        // Closes the bare descriptor in place of a commit or discard, so no clean-up code gets to
        // run.
        close(file.fd);
        EXPECT_EQ(contents(target), "old") << naming_name(naming);
        if (naming == PendingNaming::marked_name) {
            // The name carries this test's own process number, which is still running; the sweep
            // would spare it, hence the rename below.
            const std::string marked = ".run.mkv." + std::to_string(getpid()) + ".partial";
            EXPECT_EQ(entries(), (std::set<std::string>{"run.mkv", marked}));
            // As a run whose process number no process has any more left it.
            fs::rename(directory / marked, directory / (".run.mkv." + std::to_string(no_such_process()) + ".partial"));
        } else {
            EXPECT_EQ(entries(), std::set<std::string>{"run.mkv"}) << "the unnamed file went with its descriptor";
        }
        // The next run to the same target clears what a dead run left.
        EXPECT_EQ(check_replaceable(target.string()), 0);
        // check_replaceable discards its own probe, so the marked file can only have gone through
        // the sweep in create_pending.
        EXPECT_EQ(entries(), std::set<std::string>{"run.mkv"}) << naming_name(naming);
    }
}

TEST_F(ReplaceFileTest, AMarkedFileOfARunningProcessOrOfAnotherTargetIsLeftAlone) {
    // The parent process stands for another run in progress: its number is not this process's own,
    // and it is alive while the test runs.
    const std::string running = ".run.mkv." + std::to_string(getppid()) + ".partial";
    write_file(directory / running, "still being written");
    // The number is far above those Linux gives out, so only the different target name protects
    // this file.
    write_file(directory / ".other.mkv.999999999.partial", "another target's");
    // partial_owner stops at the "a" and gives 0, so the file counts as nobody's and stays.
    write_file(directory / ".run.mkv.12ab.partial", "not a process number");
    int error = 0;
    PendingFile file = create_pending((directory / "run.mkv").string(), error);
    ASSERT_GE(file.fd, 0);
    discard_pending(file);
    EXPECT_EQ(entries(), (std::set<std::string>{running, ".other.mkv.999999999.partial", ".run.mkv.12ab.partial"}));
}

}  // namespace
}  // namespace screen::platform
