// Code loaded at run time, for the parts that bring heavy libraries with
// them and that only some runs use. A module stays loaded until the process
// ends.
#pragma once

#include <string>

namespace screen::platform {

// The folder of the running program's executable, with a trailing
// separator; "" when it cannot be told.
std::string executable_folder();

// Loads the module and everything it links; nullptr with the reason when
// the file is missing or cannot be loaded.
void* load_module(const std::string& path, std::string& reason);

// The address of a symbol the module exports, nullptr when it has none.
void* module_symbol(void* module, const char* name);

// A symbol of a shared library that the process has already loaded, named
// as it was loaded ("libX11.so.6"); nullptr when that library is not loaded
// or has no such symbol. Loads nothing.
void* loaded_library_symbol(const char* library, const char* name);

}  // namespace screen::platform
