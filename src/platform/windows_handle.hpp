#pragma once
#include <windows.h>

#include <filesystem>
#include <span>
#include <system_error>

#include "base/error.hpp"

// The Windows halves' shared file-handle work. Only the Windows halves of the seam include this.

namespace quorvel::platform {

/// An open HANDLE owned by one object and closed when that object goes.
class WindowsHandle {
public:
    WindowsHandle() = default;
    explicit WindowsHandle(HANDLE handle) : handle_(handle) {}
    WindowsHandle(WindowsHandle&& other) noexcept;
    WindowsHandle& operator=(WindowsHandle&& other) noexcept;
    WindowsHandle(const WindowsHandle&) = delete;
    WindowsHandle& operator=(const WindowsHandle&) = delete;
    ~WindowsHandle();

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    /// Hands the handle over; this object then owns nothing.
    HANDLE release();
    /// Closes now, so that a failing close is seen: 0, or the system's error code.
    DWORD close();

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

/// Writes every byte of `bytes` to `file`. Gives 0, or the system's error code.
DWORD write_all(HANDLE file, std::span<const char> bytes);

/// A Windows error code as an error whose message is the system's text and which compares equal
/// to the portable condition it means (ERROR_FILE_NOT_FOUND to no_such_file_or_directory, ...).
std::error_code windows_error(DWORD code);

/// The failure carrying the system's text for `code`.
std::unexpected<Error> windows_failure(DWORD code);

/// A folder where a file was asked for. The system only says "Access is denied" then; this says
/// what the posix half says ("Is a directory").
std::error_code folder_error();

/// Why opening `path` as a file failed with `code`, a folder there included.
std::error_code open_error(const std::filesystem::path& path, DWORD code);

/// The failure carrying an error's text.
std::unexpected<Error> failure_of(const std::error_code& error);

/// The handle as a C runtime descriptor, which the seam's shared types hold (and libraries that
/// read through one use); the descriptor then owns it. -1 when the runtime has no room.
int runtime_descriptor(WindowsHandle handle, int flags);

/// The handle a C runtime descriptor owns.
HANDLE handle_of(int descriptor);

}  // namespace quorvel::platform
