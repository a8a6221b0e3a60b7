// What is the same on every system; each system's own part is in posix/ and
// windows/.
#include "screen/platform/replace_file.h"

#include "screen/platform/partial_name.h"

namespace screen::platform {

// Makes the pending file for real and drops it again, so the answer comes from the file system
// itself. The discard also runs when nothing could be created, with fd at -1.
int check_replaceable(const std::string& path) {
    int error = 0;
    PendingFile probe = create_pending(path, error);
    discard_pending(probe);
    return error;
}

std::string partial_name(const std::string& name, unsigned long pid) {
    return "." + name + "." + std::to_string(pid) + ".partial";
}

// The reverse of partial_name: with name "run.mkv", ".run.mkv.4711.partial" gives 4711. 0 means
// that the entry is no marked file of this target.
unsigned long partial_owner(std::string_view entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    constexpr std::string_view suffix = ".partial";
    // Equal length is refused as well, since at least one digit must stand between prefix and
    // suffix. The length test comes first, so the substr calls stay within the entry.
    if (entry.size() <= prefix.size() + suffix.size() || entry.substr(0, prefix.size()) != prefix ||
        entry.substr(entry.size() - suffix.size()) != suffix) {
        return 0;
    }
    const std::string_view digits = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    unsigned long pid = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9' || pid > 1'000'000'000) return 0;
        pid = pid * 10 + static_cast<unsigned long>(digit - '0');
    }
    return pid;
}

}  // namespace screen::platform
