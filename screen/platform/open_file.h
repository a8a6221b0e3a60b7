// Files opened by their UTF-8 names (every file name inside the screen
// services is one), on Windows through the system's wide calls. Apart from
// the library, so that the recording module, which links no part of it,
// opens its files the same way.
#pragma once

#include <cstdio>
#include <string>

namespace screen::platform {

// std::fopen for a file named in UTF-8.
std::FILE* open_file(const std::string& path, const char* mode);

// Creates or truncates the file for writing in binary: its descriptor, -1
// with errno set when it cannot.
int create_file_descriptor(const std::string& path);
void close_file_descriptor(int fd);

}  // namespace screen::platform
