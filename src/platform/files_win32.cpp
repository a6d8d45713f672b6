#include <windows.h>

#include <atomic>
#include <string>

#include "platform/files.hpp"
#include "platform/windows_handle.hpp"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What of the old file's attributes the new one keeps; read-only is left out, since a read-only
// file cannot be replaced (the write fails as writing it in place would).
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The file a write replaces: `path` itself, or the file its links lead to, so that a linked file
// stays linked. A link to nothing, or a name that is no link, names the file itself.
Result<fs::path> final_target(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    WindowsHandle target(
        ::CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return path;
        return windows_failure(error);
    }
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(target.get(), final.data(), static_cast<DWORD>(final.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return windows_failure(::GetLastError());
        const bool fits = length < final.size();
        final.resize(length);
        if (fits) return fs::path(final);
    }
}

// A name of our own beside the target; CREATE_NEW makes sure no other file is reused.
Result<std::pair<fs::path, WindowsHandle>> create_temporary_beside(const fs::path& path, DWORD attributes) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name(L".");
        name.append(path.filename().wstring()).append(L".").append(std::to_wstring(::GetCurrentProcessId()));
        name.append(L".").append(std::to_wstring(counter.fetch_add(1))).append(L".tmp");
        auto temporary = path.parent_path() / name;
        WindowsHandle file(
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
        if (file.valid()) return std::pair{temporary, std::move(file)};
        if (const DWORD error = ::GetLastError(); error != ERROR_FILE_EXISTS) return windows_failure(error);
    }
    return windows_failure(ERROR_FILE_EXISTS);
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
    WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return failure_of(open_error(path, ::GetLastError()));
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return windows_failure(::GetLastError());
        if (read == 0) return bytes;
        bytes.append(buffer, read);
    }
}

Result<> write_file_atomically(const fs::path& path, std::string_view bytes) {
    auto target = final_target(path);
    if (!target) return std::unexpected(target.error());
    // The new file keeps the old one's attributes (a hidden file stays hidden).
    const DWORD old = ::GetFileAttributesW(target->c_str());
    const DWORD attributes =
        old != INVALID_FILE_ATTRIBUTES && (old & kept_attributes) != 0 ? old & kept_attributes : FILE_ATTRIBUTE_NORMAL;
    auto created = create_temporary_beside(*target, attributes);
    if (!created) return std::unexpected(created.error());
    auto& [temporary, file] = *created;
    auto discard = [&](const std::error_code& error) {
        if (file.valid()) (void)file.close();  // the open file would keep its name from going
        ::DeleteFileW(temporary.c_str());
        return failure_of(error);
    };
    if (DWORD error = write_all(file.get(), bytes)) return discard(windows_error(error));
    if (!::FlushFileBuffers(file.get())) return discard(windows_error(::GetLastError()));
    if (DWORD error = file.close()) return discard(windows_error(error));
    // Write-through: the call returns once the new name is on the disk.
    if (!::MoveFileExW(temporary.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard(open_error(*target, ::GetLastError()));
    return {};
}

}  // namespace quorvel::platform
