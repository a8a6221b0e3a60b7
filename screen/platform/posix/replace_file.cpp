// The unnamed file is Linux's O_TMPFILE: it vanishes with the process however
// the process ends, and is linked into the folder only once complete: straight
// to the target's name where none is there, else under ".NAME.PID.partial"
// from which it is at once renamed over the target, since a link cannot
// replace a name. It is written again through /proc/self/fd, so where that is
// missing, or the file system makes no unnamed files, the pending file has
// that marked name all along. The next run to the same target removes such a
// file once no process of that number runs.
#include "screen/platform/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "screen/platform/partial_name.h"

namespace screen::platform {
namespace {

// Links followed before a loop is assumed, as the kernel does.
constexpr int most_link_hops = 40;

struct SplitPath {
    std::string folder;  // with its trailing slash, "" for the current one
    std::string name;
};

SplitPath split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string folder_to_open(const SplitPath& split_path) {
    return split_path.folder.empty() ? "." : split_path.folder;
}

// The file path leads to: each symbolic link replaced by what it names,
// relative to the link's own folder.
std::string follow_links(const std::string& path, int& error) {
    std::string current = path;
    for (int hop = 0; hop < most_link_hops; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), target, sizeof target);
        // Not a link, or nothing there yet: this is the file.
        if (length < 0) return current;
        if (static_cast<std::size_t>(length) == sizeof target) {
            error = ENAMETOOLONG;
            return "";
        }
        std::string next(target, static_cast<std::size_t>(length));
        current = next.front() == '/' ? next : split(current).folder + next;
    }
    error = ELOOP;
    return "";
}

void remove_abandoned_partials(const SplitPath& target) {
    DIR* folder = opendir(folder_to_open(target).c_str());
    if (folder == nullptr) return;
    while (const dirent* entry = readdir(folder)) {
        const pid_t owner = static_cast<pid_t>(partial_owner(entry->d_name, target.name));
        if (owner <= 0 || owner == getpid()) continue;
        // A process of another user (EPERM) may still be writing it.
        if (kill(owner, 0) != 0 && errno == ESRCH) unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

// Creates path for writing, replacing a file of that name that this process
// number left earlier (only this process's own pending file has the name).
int create_exclusive(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && unlink(path.c_str()) == 0) {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    return fd;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file a name: 0, or the errno value, EEXIST when the name
// is taken.
int link_unnamed(int fd, const std::string& name) {
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    // Without the capability AT_EMPTY_PATH needs, the descriptor's link in
    // /proc does the same.
    if (errno != EEXIST &&
        linkat(AT_FDCWD, descriptor_path(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    return errno;
}

// 0 when the file at path could be removed, or replaced by a rename, else the
// errno value of why not; asked of the kernel without touching the file.
// Removing a folder first checks every rule for removing a name (the folder's
// permissions and append-only flag, its sticky bit against the owners of the
// file and the folder and this process's capabilities, an immutable or
// append-only file, a read-only mount, the security modules) and only then
// finds that the name is not a folder: ENOTDIR means the file could go (or
// that a folder on the way is a file, which making the file then reports).
// A path seen a moment ago to be no folder at all can only lose an empty
// folder that took its name since, which would have failed the run anyway.
int check_removable(const std::string& path) {
    if (rmdir(path.c_str()) == 0) return EISDIR;
    return errno == ENOTDIR || errno == ENOENT ? 0 : errno;
}

// 0 when the folder lets names in it be removed, as the marked name must be
// by its rename: an append-only folder takes new names and gives none up.
// Systems without statx (the browser's) have no such flag.
int check_folder_gives_up_names([[maybe_unused]] const SplitPath& target) {
#if defined(STATX_ATTR_APPEND)
    struct statx folder {};
    if (statx(AT_FDCWD, folder_to_open(target).c_str(), 0, STATX_BASIC_STATS, &folder) != 0) return 0;
    return (folder.stx_attributes_mask & folder.stx_attributes & STATX_ATTR_APPEND) != 0 ? EPERM : 0;
#else
    return 0;
#endif
}

}  // namespace

PendingFile create_pending(const std::string& path, int& error, PendingNaming naming) {
    PendingFile file;
    error = 0;
    file.target = follow_links(path, error);
    if (error != 0) return file;
    const SplitPath target = split(file.target);
    struct stat existing {};
    if (target.name.empty() || (stat(file.target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))) {
        error = EISDIR;
        return file;
    }
    // A file that cannot be replaced would be found so only at the end.
    error = check_removable(file.target);
    if (error != 0) return file;
    remove_abandoned_partials(target);
    if (naming == PendingNaming::unnamed_where_possible) {
        file.fd = open(folder_to_open(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file.fd >= 0) {
            file.write_path = descriptor_path(file.fd);
            if (access(file.write_path.c_str(), W_OK) == 0) return file;
            close(file.fd);
            file.fd = -1;
            file.write_path.clear();
        } else if (errno != EOPNOTSUPP && errno != EISDIR) {
            // EISDIR: a kernel that predates unnamed files opened the folder.
            error = errno;
            return file;
        }
    }
    error = check_folder_gives_up_names(target);
    if (error != 0) return file;
    file.partial_path = target.folder + partial_name(target.name, static_cast<unsigned long>(getpid()));
    file.fd = create_exclusive(file.partial_path);
    if (file.fd < 0) {
        error = errno;
        file.partial_path.clear();
        return file;
    }
    file.write_path = file.partial_path;
    return file;
}

int commit_pending(PendingFile& file) {
    int error = fsync(file.fd) == 0 ? 0 : errno;
    if (error == 0 && file.partial_path.empty()) {
        // Where no file has the name, the finished one takes it directly and
        // nothing in the folder ever has another name.
        error = link_unnamed(file.fd, file.target);
        if (error == EEXIST) {
            const SplitPath target = split(file.target);
            const std::string name =
                target.folder + partial_name(target.name, static_cast<unsigned long>(getpid()));
            // Only this process's own pending file has the name: one left
            // by an earlier process of the same number.
            unlink(name.c_str());
            error = link_unnamed(file.fd, name);
            if (error == 0) file.partial_path = name;
        }
    }
    if (error == 0 && !file.partial_path.empty() && rename(file.partial_path.c_str(), file.target.c_str()) != 0) {
        error = errno;
    }
    if (error == 0) {
        file.partial_path.clear();
        close(file.fd);
        file.fd = -1;
        return 0;
    }
    discard_pending(file);
    return error;
}

void discard_pending(PendingFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.partial_path.empty()) unlink(file.partial_path.c_str());
    file.partial_path.clear();
}

}  // namespace screen::platform
