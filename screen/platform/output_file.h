// Opening a file by its UTF-8 name for a library that writes through a file
// descriptor, so that any name the system can hold works, whatever the
// library's own opening of names would make of it.
#pragma once

#include <string>

namespace screen::platform {

// Creates the file, or empties the one there, for writing in binary; -1
// with the errno value in error when it cannot.
int open_output_file(const std::string& path, int& error);

// Closes a file that open_output_file opened and no library took over.
void close_output_file(int fd);

}  // namespace screen::platform
