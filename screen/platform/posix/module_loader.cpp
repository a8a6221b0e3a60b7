#include "screen/platform/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace screen::platform {

std::string executable_folder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof path) return "";
    const std::string executable(path, static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    return slash == std::string::npos ? "" : executable.substr(0, slash + 1);
}

void* load_module(const std::string& path, std::string& reason) {
    // Every symbol bound now, so that a module that does not fit fails
    // here and not in the middle of a run; its symbols kept to itself.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* error = dlerror();
        reason = error != nullptr ? error : "cannot load " + path;
    }
    return module;
}

void* module_symbol(void* module, const char* name) { return dlsym(module, name); }

void* loaded_library_symbol(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, name);
    // Only the reference taken here goes: whoever loaded it keeps it loaded.
    dlclose(handle);
    return symbol;
}

}  // namespace screen::platform
