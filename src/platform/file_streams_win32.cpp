#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "platform/file_streams.hpp"
#include "platform/windows_handle.hpp"

// The files are opened with the system's wide calls; their handles are kept as C runtime
// descriptors, which the shared types hold and the ZIP reader reads through.

namespace quorvel::platform {
namespace {

// Others may read, write, rename or remove a file while it is open, as on the posix half.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    WindowsHandle file(
        ::CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return failure_of(open_error(path, ::GetLastError()));
    InputFile opened(runtime_descriptor(std::move(file), _O_RDONLY | _O_BINARY));
    if (opened.fd_ < 0) return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
    return opened;
}

Result<FileId> InputFile::id() const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle_of(fd_), &information)) return windows_failure(::GetLastError());
    return FileId{information.dwVolumeSerialNumber,
                  (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

Result<std::size_t> InputFile::read(std::span<char> into) {
    // One call reads at most what a DWORD counts.
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(into.size(), MAXDWORD));
    DWORD got = 0;
    if (!::ReadFile(handle_of(fd_), into.data(), asked, &got, nullptr)) return windows_failure(::GetLastError());
    return std::size_t{got};
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputFile::~InputFile() {
    if (fd_ >= 0) ::_close(fd_);
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return failure_of(open_error(path, ::GetLastError()));
    OutputFile created(runtime_descriptor(std::move(file), _O_WRONLY | _O_BINARY));
    if (created.fd_ < 0) return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
    return created;
}

Result<OutputFile> OutputFile::create_new(const std::filesystem::path& path, Readers readers) {
    // A protected access list with one entry, for the file's owner: nothing inherited from the
    // folder lets anyone else read it, from its creation on.
    PSECURITY_DESCRIPTOR owner_only = nullptr;
    if (readers == Readers::owner && !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                         L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &owner_only, nullptr))
        return windows_failure(::GetLastError());
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), owner_only, FALSE};
    // CREATE_NEW with the reparse-point flag fails on any name that exists, a link included.
    WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     owner_only ? &security : nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const DWORD error = ::GetLastError();
    if (owner_only) ::LocalFree(owner_only);
    if (!file.valid()) return failure_of(open_error(path, error));
    OutputFile created(runtime_descriptor(std::move(file), _O_WRONLY | _O_BINARY));
    if (created.fd_ < 0) return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
    return created;
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::_close(fd_);
}

Result<> OutputFile::write(std::span<const char> bytes) {
    if (DWORD error = write_all(handle_of(fd_), bytes)) return windows_failure(error);
    return {};
}

// A program runs by its name here; a file has no execute permission to give.
Result<> OutputFile::make_executable() { return {}; }

Result<std::uint64_t> OutputFile::size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(fd_), &size)) return windows_failure(::GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

Result<> OutputFile::restart() {
    const HANDLE file = handle_of(fd_);
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !::SetEndOfFile(file))
        return windows_failure(::GetLastError());
    return {};
}

Result<> OutputFile::write_out() {
    if (!::FlushFileBuffers(handle_of(fd_))) return windows_failure(::GetLastError());
    return {};
}

Result<> OutputFile::close() {
    // The runtime closes the handle and keeps the system's error code in _doserrno.
    if (::_close(std::exchange(fd_, -1)) != 0) return windows_failure(static_cast<DWORD>(_doserrno));
    return {};
}

}  // namespace quorvel::platform
