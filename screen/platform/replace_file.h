// Writing a file so that its name only ever shows a complete one: the data
// goes into a pending file in the target's folder, with no name at all where
// the system can make one, else under a name that marks it unfinished, and
// takes the target's place only once it is complete. A symbolic link as the
// target stays: the file it leads to is the one replaced.
#pragma once

#include <string>

namespace screen::platform {

struct PendingFile {
    int fd = -1;
    // The file that will be replaced, symbolic links followed.
    std::string target;
    // A name through which the file can be opened again for writing.
    std::string write_path;
    // Its name in the folder while it is being written; "" while it has none.
    std::string partial_path;
};

enum class PendingNaming {
    unnamed_where_possible,
    // Always under a name that marks it unfinished, as on a file system
    // that cannot make unnamed files.
    marked_name,
};

// 0 when a file can be put in place of path, else the errno value of why not:
// path is a folder, its folder is missing or takes no new files, or the file
// there may not be replaced by this process (another user's in a sticky
// folder, an immutable or append-only one, one in an append-only folder; on
// Windows a read-only one or one another process keeps open). The file
// itself is left untouched.
int check_replaceable(const std::string& path);

// Creates the pending file for path, after the same checks; its fd is -1
// and error the errno value when it cannot. First removes the unfinished
// files that runs no longer running left for the same target.
PendingFile create_pending(const std::string& path, int& error,
                           PendingNaming naming = PendingNaming::unnamed_where_possible);

// Writes the file through to the disk, puts it in place of its target and
// closes it; 0 or the errno value (the pending file is then gone too).
int commit_pending(PendingFile& file);

// Closes and removes a pending file that will not be completed.
void discard_pending(PendingFile& file);

}  // namespace screen::platform
