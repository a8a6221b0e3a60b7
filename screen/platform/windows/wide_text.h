// UTF-8 text as the UTF-16 the system's wide functions take (file names),
// and back.
#pragma once

#include <windows.h>

#include <string>

namespace screen::platform {

// The first call only measures, the second fills. Lengths are passed explicitly, so no closing NUL
// is counted; empty text returns early because the system call rejects a length of 0.
inline std::wstring wide_text(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Measures and fills like wide_text; a UTF-16 unit can need up to three bytes, so the length
// cannot be taken from wide.size().
inline std::string narrow_text(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

}  // namespace screen::platform
