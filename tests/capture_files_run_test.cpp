// The files a run writes, as a user finds them: targets that cannot be
// written or replaced are refused before the program starts, a symbolic link as the
// target stays, a run killed while recording or losing its display leaves the
// folder as it was; and the encoders' libraries are loaded only by a run that
// records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "screen/platform/inode_flags.h"
#include "tests/support/run_process.h"
#include "tests/support/windowed_program.h"
#include "tests/support/x_display.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProcessOptions;
using e2e::ProcessResult;

// Standard output of a failed start is compared with this whole text, so the reason for the
// failure has to appear on standard error instead.
constexpr const char* startup_failure = "\r\nError during run-time initialization\r\n";

// Reads in binary so that signatures and recordings compare byte for byte. A file that cannot be
// opened gives the same empty result as an empty file.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every name in the folder and below, with the contents of each file.
std::map<std::string, std::string> tree(const fs::path& folder) {
    // Comparing two of these maps reveals files added, removed or rewritten, but not changes of
    // time stamps or permissions.
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Asked before is_regular_file, which follows links and would report on the file at the
        // other end.
        if (entry.is_symlink()) {
            found[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else {
            found[name] = entry.is_regular_file() ? contents(entry.path()) : "(folder)";
        }
    }
    return found;
}

// Gives each test a fresh folder of its own and removes it with all its contents afterwards, also
// when an assertion has ended the test early.
class CaptureFilesRun : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/capture_files_run.XXXXXX";
        directory = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(directory); }

    // A headless run with the given settings; unless they say otherwise it
    // reads a standard input that never ends, so that only a start-up
    // failure, a frame limit or a signal ends it.
    ProcessResult run(const std::string& program, std::map<std::string, std::string> environment,
                      ProcessOptions options = {}) {
        // Replaces whatever environment and, below, time limit the options held, so settings must
        // come through the environment parameter.
        options.environment = std::move(environment);
        // emplace leaves an existing key alone, so a caller's own SCREEN_OUTPUT wins over this
        // default.
        options.environment.emplace("SCREEN_OUTPUT", "none");
        if (!options.environment.contains("SCREEN_FRAMES")) options.stdin_kind = e2e::Stdin::open_pipe;
        options.timeout_s = 20;
        return e2e::run_process(e2e::program_path(program), options);
    }

    fs::path directory;
};

TEST_F(CaptureFilesRun, TargetsThatCannotBeWrittenAreStartUpFailuresThatNameThem) {
    fs::create_directory(directory / "folder.mkv");
    fs::create_directory(directory / "folder.png");
    std::ofstream(directory / "file") << "a file";
    // Taken once the obstacles are in place; the comparison after the loop then shows that none of
    // the refused runs left a file behind or changed one.
    const std::map<std::string, std::string> before = tree(directory);
    struct Case {
        const char* setting;
        std::string target;
        const char* reason;
    };
    const Case cases[] = {
        {"SCREEN_RECORD", (directory / "folder.mkv").string(), "Is a directory"},
        {"SCREEN_RECORD", (directory / "missing" / "run.gif").string(), "No such file or directory"},
        {"SCREEN_RECORD", (directory / "file" / "run.mp4").string(), "Not a directory"},
        {"SCREEN_RECORD", "/proc/run.mkv", ""},
        {"SCREEN_SHOT", (directory / "folder.png").string(), "Is a directory"},
        {"SCREEN_SHOT", (directory / "missing" / "shot.png").string(), "No such file or directory"},
        {"SCREEN_SHOT", (directory / "file" / "shot.png").string(), "Not a directory"},
        {"SCREEN_SHOT", "/proc/shot.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.target);
        const ProcessResult result = run("quellmar", {{c.setting, c.target}});
        // No frame limit is set, so a program that got past start-up would sit on its open input
        // until the 20-second limit; a timeout therefore means that the target was accepted.
        EXPECT_FALSE(result.timed_out) << "the program ran instead of failing at start-up";
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, startup_failure);
        EXPECT_NE(result.err.find(c.target), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    }
    EXPECT_EQ(tree(directory), before);
}

TEST_F(CaptureFilesRun, ASymbolicLinkAsTheTargetStaysAndTheFileItLeadsToIsReplaced) {
    fs::create_directory(directory / "kept");
    struct Case {
        const char* setting;
        const char* link;
        const char* file;
        std::string signature;  // how the file written begins
    };
    const Case cases[] = {
        {"SCREEN_RECORD", "run.gif", "kept/run.gif", "GIF89a"},
        {"SCREEN_RECORD", "run.mkv", "kept/run.mkv", "\x1a\x45\xdf\xa3"},
        {"SCREEN_SHOT", "shot.png", "kept/shot.png", "\x89PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The old contents begin with none of the signatures, so finding the signature afterwards
        // proves that the file was rewritten.
        std::ofstream(directory / c.file) << "old";
        // The link holds the relative path as given, which resolves from the folder the link is
        // in: run.gif leads to kept/run.gif beside it.
        fs::create_symlink(c.file, directory / c.link);
        const ProcessResult result = run(
            "orbelune", {{c.setting, (directory / c.link).string()}, {"SCREEN_CLOCK", "virtual"}, {"SCREEN_FRAMES", "5"}});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fs::is_symlink(directory / c.link));
        EXPECT_EQ(fs::read_symlink(directory / c.link), c.file);
        // Compares only as many bytes as the signature has, such as the first 6 for GIF89a.
        EXPECT_EQ(contents(directory / c.file).substr(0, c.signature.size()), c.signature);
    }
    // Each of the three cases accounts for one file here, so a temporary file left beside them
    // would make the count 4.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "kept"), {}), 3) << "nothing else is left";
}

// Covers both a target that already exists, kept.mkv, whose earlier contents must survive, and
// targets that do not exist yet, which must not appear.
TEST_F(CaptureFilesRun, AKillDuringARecordingLeavesTheFolderAsItWas) {
    std::ofstream(directory / "kept.mkv") << "an earlier recording";
    for (const char* name : {"kept.mkv", "new.mkv", "new.mp4", "new.gif"}) {
        SCOPED_TRACE(name);
        const std::map<std::string, std::string> before = tree(directory);
        ProcessOptions options;
        // SIGKILL cannot be caught, so the program gets no chance to tidy up: whatever it has put
        // in the folder by then would still be there for the comparison.
        options.signal_number = SIGKILL;
        options.signal_after_s = 1.0;
        const ProcessResult result = run("quellmar", {{"SCREEN_RECORD", (directory / name).string()}}, options);
        // A death by signal is reported as 128 plus its number, as shells do: 137 for SIGKILL.
        EXPECT_EQ(result.status, 128 + SIGKILL) << result.err;
        EXPECT_EQ(tree(directory), before);
    }
}

// The user the runs below run as, and the owner of the files it may not
// replace.
constexpr uid_t ordinary_user = 65534;
constexpr uid_t other_user = 1;
constexpr const char* setpriv = "/usr/bin/setpriv";

using screen::platform::set_inode_flag;

// Every name in the folder and below with its owner, mode and contents.
std::map<std::string, std::string> owned_tree(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& [name, text] : tree(folder)) {
        struct stat status {};
        lstat((folder / name).c_str(), &status);
        found[name] = std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " +
                      std::to_string(status.st_mode) + " " + text;
    }
    return found;
}

// Runs as an ordinary user, in folders set up as root: the kernel exempts
// root from the rules of removing another's file, so only such a user meets
// them. Without root (to hand files to other users and to drop to one) the
// cases are skipped.
class ReplaceRightsRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users and to run as an ordinary one";
        if (access(setpriv, X_OK) != 0) GTEST_SKIP() << setpriv << " is missing";
        copy_programs();
        // A system whose own folders are closed to other users (a chroot
        // made in a private temporary folder) cannot run the ordinary user's
        // program at all: nothing here can be shown there.
        const ProcessResult trial = run(true, {{"SCREEN_FRAMES", "1"}});
        if (trial.status == 127 && trial.err.find("error while loading shared libraries") != std::string::npos) {
            GTEST_SKIP() << "the ordinary user cannot run the program here: " << trial.err;
        }
        ASSERT_EQ(trial.status, 0) << "the ordinary user's run of the program failed: " << trial.err;
    }
    void TearDown() override {
        for (const auto& [path, flag] : flagged) set_inode_flag(path, flag, false);
        if (!directory.empty()) fs::remove_all(directory);
        if (!programs.empty()) fs::remove_all(programs);
    }

    // The build's folders may be closed to other users (a checkout in a
    // private home): the ordinary user runs a copy of the program and its
    // modules, laid out as the build lays them out, in a folder open to all.
    void copy_programs() {
        char pattern[] = "/tmp/replace_rights_programs.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
        programs = pattern;
        chmod(programs.c_str(), 0755);
        const fs::path build_bin = fs::path(e2e::program_path("orbelune")).parent_path();
        fs::create_directory(programs / "bin");
        fs::copy_file(build_bin / "orbelune", programs / "bin" / "orbelune");
        fs::copy(build_bin.parent_path() / "lib", programs / "lib", fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(programs)) chmod(entry.path().c_str(), 0755);
    }

    // The folder for the case's files, in the first of the given places
    // where it can be made, and where the inode flags can be set if they
    // are asked for; "" (with why) where there is none.
    bool make_directory(bool with_flags, std::string& why) {
        std::vector<std::string> places = {"/tmp"};
        if (const char* temporary = std::getenv("TMPDIR")) places.insert(places.begin(), temporary);
        places.push_back(fs::path(e2e::probe_path("")).parent_path().string());
        for (const std::string& place : places) {
            std::string pattern = place + "/replace_rights_run.XXXXXX";
            if (mkdtemp(pattern.data()) == nullptr) continue;
            directory = pattern;
            chmod(directory.c_str(), 0755);
            if (!with_flags) return true;
            const int error = set_inode_flag(directory, FS_APPEND_FL, true);
            if (error == 0 && set_inode_flag(directory, FS_APPEND_FL, false) == 0) return true;
            why += place + " takes no inode flags (" + std::strerror(error) + "); ";
            fs::remove_all(directory);
            directory.clear();
        }
        return false;
    }

    fs::path folder(const char* name, mode_t mode, uid_t owner) {
        const fs::path path = directory / name;
        fs::create_directory(path);
        chmod(path.c_str(), mode);
        chown(path.c_str(), owner, owner);
        return path;
    }

    void file(const fs::path& path, uid_t owner) {
        std::ofstream(path) << "kept";
        chmod(path.c_str(), 0666);
        chown(path.c_str(), owner, owner);
    }

    void flag(const fs::path& path, int flag_bit) {
        ASSERT_EQ(set_inode_flag(path, flag_bit, true), 0) << path;
        flagged.emplace_back(path, flag_bit);
    }

    // A headless run of orbelune, as the ordinary user or as root, reading
    // a standard input that never ends unless the settings limit the frames.
    ProcessResult run(bool as_ordinary_user, std::map<std::string, std::string> environment) {
        ProcessOptions options;
        options.environment = std::move(environment);
        options.environment.emplace("SCREEN_OUTPUT", "none");
        if (!options.environment.contains("SCREEN_FRAMES")) options.stdin_kind = e2e::Stdin::open_pipe;
        options.timeout_s = 20;
        if (!as_ordinary_user) return e2e::run_process(e2e::program_path("orbelune"), options);
        const std::string id = std::to_string(ordinary_user);
        options.arguments = {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", (programs / "bin" / "orbelune").string()};
        return e2e::run_process(setpriv, options);
    }

    // Runs with each setting's target in the folder refused at start-up,
    // the folder left as it was.
    void expect_refused(const fs::path& in) {
        const std::map<std::string, std::string> before = owned_tree(directory);
        for (const auto& [setting, name] : {std::pair{"SCREEN_SHOT", "shot.png"}, {"SCREEN_RECORD", "run.mkv"}}) {
            const std::string target = (in / name).string();
            SCOPED_TRACE(std::string(setting) + "=" + target);
            const ProcessResult result = run(true, {{setting, target}});
            EXPECT_FALSE(result.timed_out) << "the program ran instead of failing at start-up";
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, startup_failure);
            const char* message = setting == std::string("SCREEN_SHOT") ? "cannot write the screenshot "
                                                                          : "cannot record into ";
            EXPECT_NE(result.err.find(message + target + ": Operation not permitted"), std::string::npos)
                << result.err;
        }
        EXPECT_EQ(owned_tree(directory), before);
    }

    fs::path directory;
    fs::path programs;
    std::vector<std::pair<fs::path, int>> flagged;
};

TEST_F(ReplaceRightsRun, AnotherUsersFileInAStickyFolderIsRefusedUnlessTheFolderOrTheFileIsOurs) {
    std::string why;
    ASSERT_TRUE(make_directory(false, why)) << why;
    const fs::path sticky = folder("sticky", 01777, 0);
    for (const char* name : {"shot.png", "run.mkv"}) file(sticky / name, other_user);
    expect_refused(sticky);

    // The same file where the rules let it go: the folder the user's own,
    // the file the user's own, or root running.
    const fs::path own_folder = folder("own_folder", 01777, ordinary_user);
    const fs::path own_file = folder("own_file", 01777, 0);
    const fs::path as_root = folder("as_root", 01777, 0);
    struct Case {
        const fs::path& in;
        uid_t file_owner;
        bool as_ordinary_user;
    };
    const Case cases[] = {{own_folder, other_user, true}, {own_file, ordinary_user, true}, {as_root, other_user, false}};
    for (const Case& c : cases) {
        for (const auto& [setting, name, signature] : {std::tuple{"SCREEN_SHOT", "shot.png", "\x89PNG"},
                                                        {"SCREEN_RECORD", "run.mkv", "\x1a\x45\xdf\xa3"}}) {
            SCOPED_TRACE(c.in.filename().string() + ", " + setting);
            file(c.in / name, c.file_owner);
            const ProcessResult result = run(
                c.as_ordinary_user, {{setting, (c.in / name).string()}, {"SCREEN_CLOCK", "virtual"}, {"SCREEN_FRAMES", "5"}});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(contents(c.in / name).substr(0, std::strlen(signature)), signature);
        }
    }
}

TEST_F(ReplaceRightsRun, AFileTheFileSystemKeepsOrAFolderThatGivesUpNoNameIsRefused) {
    std::string why;
    if (!make_directory(true, why)) GTEST_SKIP() << why;
    // Each a folder the user may write in, with the user's own files.
    const fs::path immutable = folder("immutable", 0777, ordinary_user);
    const fs::path append_only = folder("append_only", 0777, ordinary_user);
    const fs::path append_only_folder = folder("append_only_folder", 0777, ordinary_user);
    for (const char* name : {"shot.png", "run.mkv"}) {
        file(immutable / name, ordinary_user);
        flag(immutable / name, FS_IMMUTABLE_FL);
        file(append_only / name, ordinary_user);
        flag(append_only / name, FS_APPEND_FL);
        file(append_only_folder / name, ordinary_user);
    }
    flag(append_only_folder, FS_APPEND_FL);
    for (const fs::path& in : {immutable, append_only, append_only_folder}) {
        SCOPED_TRACE(in.filename().string());
        expect_refused(in);
    }
}

// Whether the dynamic loader's account (LD_DEBUG=files) has it map a file
// whose name holds the given one.
bool maps_file(const std::string& account, const std::string& name) {
    std::istringstream lines(account);
    for (std::string line; std::getline(lines, line);) {
        // The search for the name starts at "file=", so text earlier in the line cannot match. A
        // part of the name is enough: libgif.so also finds libgif.so.7.
        const std::size_t file = line.find("file=");
        if (file != std::string::npos && line.find(name, file) != std::string::npos) return true;
    }
    return false;
}

// Runs each program once without and once with SCREEN_RECORD, the other settings being equal, so a
// difference in the mapped files comes from recording alone.
TEST(RecordingModule, TheEncodersLibrariesAreLoadedOnlyByARunThatRecords) {
    char pattern[] = "/tmp/recording_module_run.XXXXXX";
    const fs::path directory = mkdtemp(pattern);
    const char* libraries[] = {"libavcodec.so", "libavformat.so", "libswscale.so", "libgif.so", "recording.so"};
    for (const char* program : {"quellmar", "dravento", "orbelune"}) {
        SCOPED_TRACE(program);
        for (const bool recording : {false, true}) {
            ProcessOptions options;
            // The dynamic loader names every file it maps on standard error.
            options.environment = {
                {"SCREEN_OUTPUT", "none"}, {"SCREEN_FRAMES", "2"}, {"SCREEN_CLOCK", "virtual"}, {"LD_DEBUG", "files"}};
            if (recording) options.environment["SCREEN_RECORD"] = (directory / (std::string(program) + ".mkv")).string();
            const ProcessResult result = e2e::run_process(e2e::program_path(program), options);
            EXPECT_EQ(result.status, 0);
            for (const char* library : libraries) {
                // One check serves both directions: the library must be mapped when recording is
                // true and must be absent when it is false. The recording run also guards against
                // a misspelt library name, which would pass the other run unnoticed.
                EXPECT_EQ(maps_file(result.err, library), recording)
                    << library << (recording ? " is not loaded by a run that records" : " is loaded by a run that does not record");
            }
        }
    }
    fs::remove_all(directory);
}

TEST(RecordingModule, WithoutItARunThatRecordsIsAStartUpFailureAndOthersRunAsUsual) {
    char pattern[] = "/tmp/recording_module_run.XXXXXX";
    const fs::path directory = mkdtemp(pattern);
    fs::create_directory(directory / "bin");
    const fs::path alone = directory / "bin" / "quellmar";
    // Only the executable is copied, so nothing else lies beside it in the new bin folder.
    fs::copy_file(e2e::program_path("quellmar"), alone);
    ProcessOptions options;
    options.environment = {{"SCREEN_OUTPUT", "none"}, {"SCREEN_FRAMES", "2"}, {"SCREEN_PACE", "none"}};
    // This run has to succeed first: the next differs only in SCREEN_RECORD, so its failure can be
    // laid to recording and not to the program's new place.
    EXPECT_EQ(e2e::run_process(alone.string(), options).status, 0);
    options.environment["SCREEN_RECORD"] = (directory / "run.mkv").string();
    const ProcessResult recording = e2e::run_process(alone.string(), options);
    EXPECT_EQ(recording.status, 1);
    EXPECT_EQ(recording.out, startup_failure);
    EXPECT_NE(recording.err.find("recording module"), std::string::npos) << recording.err;
    // The refusal must come without even an empty file at the target.
    EXPECT_FALSE(fs::exists(directory / "run.mkv"));
    fs::remove_all(directory);
}

TEST(DisplayLoss, EndsTheRunWithStatusOneAndTheReasonAndRemovesTheUnfinishedRecording) {
    if (!SCREEN_WINDOW_OUTPUT) GTEST_SKIP() << "this build has no window output";
    if (!e2e::XDisplay::server_available()) GTEST_SKIP() << "Xvfb is not installed";
    char pattern[] = "/tmp/display_loss_run.XXXXXX";
    const fs::path directory = mkdtemp(pattern);
    // The recording gets a folder of its own, so the check that it is empty at the end is not
    // disturbed by anything else written to the main one.
    fs::create_directory(directory / "recordings");
    e2e::XDisplay display;
    ASSERT_TRUE(display.ok());
    e2e::WindowedProgram program("orbelune", display.name(), directory.string(),
                                 {{"SCREEN_RECORD", (directory / "recordings" / "run.mkv").string()}});
    // The window must be up before the server ends; otherwise the test could meet a failure to
    // connect instead of the loss of a working display.
    ASSERT_TRUE(display.wait_for_window("orbelune", 20)) << program.err();
    display.end_server();
    EXPECT_EQ(program.wait(10), 1);
    EXPECT_EQ(program.out(), startup_failure);
    EXPECT_NE(program.err().find("the display " + display.name() + " went away"), std::string::npos) << program.err();
    // Neither the target nor a partial file under another name may remain.
    EXPECT_TRUE(fs::is_empty(directory / "recordings"));
    fs::remove_all(directory);
}

}  // namespace
