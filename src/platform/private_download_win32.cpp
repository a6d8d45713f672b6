#include <windows.h>

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

#include "platform/file_streams.hpp"
#include "platform/private_download.hpp"
#include "platform/windows_handle.hpp"

// The download is held open, shared for reading only, from its verification until this object
// goes: nobody can change, rename or remove it in between, and the installer, which only reads it,
// can still be started from it.

namespace quorvel::platform {
namespace {

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::unexpected<Error> folder_failure(const std::filesystem::path& folder, const std::string& why) {
    return fail("the folder " + folder.string() + " " + why);
}

// A real folder, not a junction or another reparse point leading elsewhere.
Result<> real_folder(const std::filesystem::path& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return folder_failure(folder, "cannot be read");
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return folder_failure(folder, "is a link or not a folder");
    return {};
}

std::optional<FileId> id_of(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) return std::nullopt;
    return FileId{information.dwVolumeSerialNumber,
                  (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

}  // namespace

// The user's local application data is the user's alone by its inherited rights; what is made
// below it inherits them.
Result<> make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return folder_failure(folder, "cannot be made: " + error.message());
    return real_folder(folder);
}

Result<std::filesystem::path> make_private_folder_in(const std::filesystem::path& parent, const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::filesystem::path folder = parent / (prefix + std::to_string(random()));
        if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return windows_failure(::GetLastError());
    }
    return folder_failure(parent, "has no room for a file");
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)) {}

MappedBytes::~MappedBytes() {
    if (data_) ::UnmapViewOfFile(data_);
    if (mapping_) ::CloseHandle(static_cast<HANDLE>(mapping_));
}

Result<PrivateDownload> PrivateDownload::create(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path path = folder / name;
    // CREATE_NEW: never an existing file, and never through a link planted at the name.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure_of(open_error(path, ::GetLastError()));
    return PrivateDownload(std::move(path), reinterpret_cast<std::intptr_t>(file));
}

PrivateDownload::PrivateDownload(PrivateDownload&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)), kept_(other.kept_) {}

// Removed by name once closed: only this user can reach the folder, so the name is still ours.
PrivateDownload::~PrivateDownload() {
    if (handle_ == -1) return;
    ::CloseHandle(handle_of(handle_));
    if (!kept_) ::DeleteFileW(path_.c_str());
}

Result<> PrivateDownload::write(std::span<const char> bytes) {
    if (DWORD error = write_all(handle_of(handle_), bytes)) return windows_failure(error);
    return {};
}

// An installer cannot start from a file someone holds open for writing, so the writing handle
// gives way to one that only reads, opened before the other closes would be refused by its
// sharing; in the moment between, only this user can reach the folder.
Result<> PrivateDownload::finish_writing() {
    if (!::FlushFileBuffers(handle_of(handle_))) return windows_failure(::GetLastError());
    auto written = id_of(handle_of(handle_));
    if (!written) return windows_failure(::GetLastError());
    ::CloseHandle(handle_of(std::exchange(handle_, -1)));
    // Reading only, so an installer that asks to share nothing but reading can still open it.
    HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure_of(open_error(path_, ::GetLastError()));
    handle_ = reinterpret_cast<std::intptr_t>(file);
    if (id_of(file) != written) return fail("the downloaded file was replaced before it could be installed");
    return {};
}

Result<std::uint64_t> PrivateDownload::size() const {
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(handle_of(handle_), &length)) return windows_failure(::GetLastError());
    return static_cast<std::uint64_t>(length.QuadPart);
}

Result<std::size_t> PrivateDownload::read_at(std::uint64_t offset, std::span<char> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(handle_of(handle_), out.data() + done, asked, &read, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return windows_failure(::GetLastError());
        }
        if (read == 0) break;
        done += read;
    }
    return done;
}

Result<MappedBytes> PrivateDownload::map() const {
    auto length = size();
    if (!length) return std::unexpected(length.error());
    MappedBytes mapped;
    if (*length == 0) return mapped;
    HANDLE mapping = ::CreateFileMappingW(handle_of(handle_), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return windows_failure(::GetLastError());
    const void* data = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (data == nullptr) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(mapping);
        return windows_failure(error);
    }
    mapped.data_ = static_cast<const unsigned char*>(data);
    mapped.size_ = static_cast<std::size_t>(*length);
    mapped.mapping_ = mapping;
    return mapped;
}

// A program runs by its name here; a file has no execute permission to give.
Result<> PrivateDownload::make_executable() { return {}; }

// The open file shares nothing but reading, so it is closed before the move; only this user can
// reach the folder, so the name still names the file that was verified.
Result<> PrivateDownload::rename_over(const std::filesystem::path& target) {
    ::CloseHandle(handle_of(std::exchange(handle_, -1)));
    if (!::MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(path_.c_str());
        return windows_failure(error);
    }
    path_ = target;
    kept_ = true;
    return {};
}

}  // namespace quorvel::platform
