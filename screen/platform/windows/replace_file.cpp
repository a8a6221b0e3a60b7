// Windows makes no unnamed files: the pending file is always named
// ".NAME.PID.partial" beside its target, which the next run to the same
// target removes once no process of that number runs. It is moved over the
// target with MoveFileExW, since a plain rename does not replace a file.
// Whether that move could replace the target is asked before anything is
// written: MoveFileExW refuses a read-only file and one it cannot open for
// deleting, for want of the right or because another process has it open
// without sharing its deletion.
#include "screen/platform/replace_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "screen/platform/partial_name.h"
#include "screen/platform/windows/wide_text.h"

namespace screen::platform {
namespace {

struct SplitPath {
    std::string folder;  // with its trailing separator, "" for the current one
    std::string name;
};

SplitPath split(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return {"", path};
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY: return EINVAL;
        case ERROR_WRITE_PROTECT: return EROFS;
        default: return EIO;
    }
}

// The file a symbolic link leads to, else path itself.
std::string follow_links(const std::string& path) {
    const std::wstring wide = wide_text(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= final_path.size()) {
        final_path.resize(length);
        length = GetFinalPathNameByHandleW(handle, final_path.data(), static_cast<DWORD>(final_path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    if (length == 0 || length >= final_path.size()) return path;
    final_path.resize(length);
    // "\\?\C:\..." names the same file as "C:\...", which the C library's
    // narrow functions take too.
    if (final_path.starts_with(L"\\\\?\\") && final_path.size() > 6 && final_path[5] == L':') {
        final_path.erase(0, 4);
    }
    return narrow_text(final_path);
}

// Whether the process of that number has ended (or never ran).
bool process_gone(unsigned long pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD exit_code = 0;
    const bool ended = GetExitCodeProcess(process, &exit_code) != 0 && exit_code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

void remove_abandoned_partials(const SplitPath& target) {
    const std::wstring pattern = wide_text(target.folder + "." + target.name + ".*.partial");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string entry = narrow_text(found.cFileName);
        const unsigned long owner = partial_owner(entry, target.name);
        if (owner == 0 || owner == GetCurrentProcessId() || !process_gone(owner)) continue;
        DeleteFileW(wide_text(target.folder + entry).c_str());
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

// Creates path for writing, replacing a file of that name that this process
// number left earlier (only this process's own pending file has the name).
// Others may open it for writing too, and it can be moved while open.
int create_exclusive(const std::string& path, int& error) {
    const std::wstring wide = wide_text(path);
    const auto create = [&wide] {
        return CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE handle = create();
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && DeleteFileW(wide.c_str()) != 0) {
        handle = create();
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = errno_of(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        error = errno;
        CloseHandle(handle);
    }
    return fd;
}

// 0 when the file at path could be replaced by a move, else the errno value
// of why not. Opening it for deletion checks the rights and the sharing as
// the move does, and deletes nothing.
int check_replaceable_file(const std::string& path) {
    const std::wstring wide = wide_text(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
    const HANDLE handle = CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? 0 : errno_of(error);
    }
    CloseHandle(handle);
    return 0;
}

}  // namespace

PendingFile create_pending(const std::string& path, int& error, PendingNaming) {
    PendingFile file;
    error = 0;
    file.target = follow_links(path);
    const SplitPath target = split(file.target);
    const DWORD attributes = GetFileAttributesW(wide_text(file.target).c_str());
    if (target.name.empty() ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
        error = EISDIR;
        return file;
    }
    // A file that cannot be replaced would be found so only at the end.
    error = check_replaceable_file(file.target);
    if (error != 0) return file;
    remove_abandoned_partials(target);
    const std::string partial = target.folder + partial_name(target.name, GetCurrentProcessId());
    file.fd = create_exclusive(partial, error);
    if (file.fd < 0) return file;
    file.partial_path = partial;
    file.write_path = partial;
    return file;
}

int commit_pending(PendingFile& file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fd));
    int error = FlushFileBuffers(handle) != 0 ? 0 : errno_of(GetLastError());
    // Closed before it is moved: the move then needs nothing of the sharing
    // the file was opened with.
    if (error == 0) {
        _close(file.fd);
        file.fd = -1;
        if (MoveFileExW(wide_text(file.partial_path).c_str(), wide_text(file.target).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            error = errno_of(GetLastError());
        }
    }
    if (error == 0) {
        file.partial_path.clear();
        return 0;
    }
    discard_pending(file);
    return error;
}

void discard_pending(PendingFile& file) {
    if (file.fd >= 0) _close(file.fd);
    file.fd = -1;
    if (!file.partial_path.empty()) DeleteFileW(wide_text(file.partial_path).c_str());
    file.partial_path.clear();
}

}  // namespace screen::platform
