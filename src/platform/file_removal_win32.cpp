#include <windows.h>

#include "platform/file_removal.hpp"
#include "platform/windows_handle.hpp"

namespace quorvel::platform {

std::error_code remove_file(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windows_error(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A link to a folder is removed itself, as a file; its folder stays. A folder never goes.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return folder_error();
        if (::RemoveDirectoryW(path.c_str())) return {};
        return windows_error(::GetLastError());
    }
    if (::DeleteFileW(path.c_str())) return {};
    return windows_error(::GetLastError());
}

}  // namespace quorvel::platform
