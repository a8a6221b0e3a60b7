// The name a pending file has while it is unfinished, ".NAME.PID.partial",
// and reading the process number back from it, for the systems' own parts
// of replace_file.h.
#pragma once

#include <string>
#include <string_view>

namespace screen::platform {

std::string partial_name(const std::string& name, unsigned long pid);

// The process number of an unfinished file of the named target, 0 for a
// file that is not one.
unsigned long partial_owner(std::string_view entry, const std::string& name);

}  // namespace screen::platform
