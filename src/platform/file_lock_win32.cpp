#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <utility>

#include "platform/file_lock.hpp"
#include "platform/windows_handle.hpp"

// The lock file's handle is kept as a C runtime descriptor, which the shared type holds.

namespace quorvel::platform {
namespace {

// The whole file, however long it grows.
constexpr DWORD whole_low = MAXDWORD;
constexpr DWORD whole_high = MAXDWORD;

void unlock_and_close(int descriptor) {
    OVERLAPPED from_start{};
    // Released before closing: a lock left to the close is freed only when the system gets to it.
    ::UnlockFileEx(handle_of(descriptor), 0, whole_low, whole_high, &from_start);
    ::_close(descriptor);
}

}  // namespace

Result<FileLock> FileLock::take(const std::filesystem::path& path) {
    // Read access is enough for the lock, and works on a lock file another launcher created.
    WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return failure_of(open_error(path, ::GetLastError()));
    OVERLAPPED from_start{};
    // A handle opened for plain (not overlapped) work waits here until the lock is free.
    if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, whole_low, whole_high, &from_start))
        return windows_failure(::GetLastError());
    const int descriptor = runtime_descriptor(std::move(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
    return FileLock(descriptor);
}

Result<std::optional<FileLock>> FileLock::try_take(const std::filesystem::path& path) {
    // A reparse point at the path is opened itself, so nothing is made where it leads.
    WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    if (!file.valid()) return failure_of(open_error(path, ::GetLastError()));
    OVERLAPPED from_start{};
    // Locks belong to the handle: a second handle conflicts even within one process.
    if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, whole_low, whole_high,
                      &from_start)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return std::nullopt;
        return windows_failure(error);
    }
    const int descriptor = runtime_descriptor(std::move(file), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
    return FileLock(descriptor);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) unlock_and_close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) unlock_and_close(fd_);
}

}  // namespace quorvel::platform
