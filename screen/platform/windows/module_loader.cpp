// Windows: DLLs through LoadLibraryExW, the libraries a module links looked
// for beside it first.
#include "screen/platform/module_loader.h"

#include <windows.h>

#include "screen/platform/windows/wide_text.h"

namespace screen::platform {
namespace {

// The system's message for an error, without its closing line break.
std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through this
    // argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such
    // as %1 as they are, since there are no arguments to fill them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    // The buffer came from the system's local heap. When no message was found text is still null,
    // which LocalFree accepts.
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return narrow_text(message);
}

}  // namespace

std::string executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    // A result equal to the buffer size means the path was cut short, so the buffer doubles, from
    // 260 to 520 and on, until the path fits. A failure gives 0 and also ends the loop.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size()) {
        path.resize(path.size() * 2);
    }
    if (length == 0) return "";
    path.resize(length);
    const std::size_t separator = path.find_last_of(L"\\/");
    // Keeps the closing separator, so a file name can be appended directly.
    return separator == std::wstring::npos ? "" : narrow_text(path.substr(0, separator + 1));
}

void* load_module(const std::string& path, std::string& reason) {
    // The altered search starts in the folder of the module's path in place of the program's;
    // Windows defines this for absolute paths only.
    HMODULE module = LoadLibraryExW(wide_text(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) reason = "cannot load " + path + ": " + system_message(GetLastError());
    return reinterpret_cast<void*>(module);
}

void* module_symbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// Finds a library only if the process has it loaded already: GetModuleHandleW neither loads it nor
// adds a reference, so there is nothing to free.
void* loaded_library_symbol(const char* library, const char* name) {
    const HMODULE handle = GetModuleHandleW(wide_text(library).c_str());
    return handle != nullptr ? reinterpret_cast<void*>(GetProcAddress(handle, name)) : nullptr;
}

}  // namespace screen::platform
