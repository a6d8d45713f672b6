/*
 * Gives Windows failures two forms: a std::error_code in a private category whose default
 * condition maps common codes to portable std::errc values, and a text failure built from the
 * system's message. Around these sits an owning HANDLE wrapper that closes its handle on
 * destruction and on move-assignment, and hands ownership out through release. Helpers write a
 * whole buffer, tell a denied open of a folder apart from other denials, and pass a handle to the
 * C runtime as a descriptor.
 */
#include "platform/windows_handle.hpp"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/windows_text.hpp"

namespace quorvel::platform {
namespace {

// Windows codes read as the portable conditions the posix half reports for the same cause.
std::errc portable_condition(DWORD code) {
    // Several Windows codes fold into one condition, so comparing against
    // std::errc::no_such_file_or_directory also matches a missing drive or network name.
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME: return std::errc::no_such_file_or_directory;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_CURRENT_DIRECTORY: return std::errc::permission_denied;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return std::errc::file_exists;
        case ERROR_DIRECTORY: return std::errc::not_a_directory;
        case ERROR_DIR_NOT_EMPTY: return std::errc::directory_not_empty;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::errc::no_space_on_device;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER: return std::errc::invalid_argument;
        case ERROR_FILENAME_EXCED_RANGE: return std::errc::filename_too_long;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return std::errc::not_enough_memory;
        case ERROR_CANT_RESOLVE_FILENAME: return std::errc::too_many_symbolic_link_levels;
        case ERROR_NOT_SAME_DEVICE: return std::errc::cross_device_link;
        case ERROR_TOO_MANY_OPEN_FILES: return std::errc::too_many_files_open;
        case ERROR_BUSY:
        case ERROR_BUSY_DRIVE: return std::errc::device_or_resource_busy;
        // A value-initialised errc (zero) marks codes with no portable meaning;
        // default_error_condition tests for exactly this value.
        default: return std::errc{};
    }
}

class WindowsCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int code) const override { return windows_error_text(static_cast<DWORD>(code)); }
    std::error_condition default_error_condition(int code) const noexcept override {
        const auto portable = portable_condition(static_cast<DWORD>(code));
        // Unmapped codes stay in this category, so they compare equal only to the same Windows
        // code.
        if (portable == std::errc{}) return {code, *this};
        return std::make_error_condition(portable);
    }
};

// One object for the process: error_category equality compares addresses, so every code from
// windows_error must refer to this instance.
const WindowsCategory windows_category;

}  // namespace

// The source is left holding INVALID_HANDLE_VALUE, so its destructor has nothing to close.
WindowsHandle::WindowsHandle(WindowsHandle&& other) noexcept : handle_(other.release()) {}

WindowsHandle& WindowsHandle::operator=(WindowsHandle&& other) noexcept {
    if (this != &other) {
        // The handle held before is closed first; the self-check keeps a self-move from closing
        // the handle it would then keep.
        if (valid()) ::CloseHandle(handle_);
        handle_ = other.release();
    }
    return *this;
}

WindowsHandle::~WindowsHandle() {
    if (valid()) ::CloseHandle(handle_);
}

// Gives up ownership without closing and leaves INVALID_HANDLE_VALUE in its place.
HANDLE WindowsHandle::release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

// Releases before closing, so the wrapper cannot close the same handle twice even when CloseHandle
// fails; returns 0 or the Windows code.
DWORD WindowsHandle::close() {
    if (!::CloseHandle(release())) return ::GetLastError();
    return 0;
}

DWORD write_all(HANDLE file, std::span<const char> bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so each call asks for at most 1 << 30 bytes; a 3 GiB
        // buffer needs at least three calls.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) return ::GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;  // a file that takes nothing would loop forever
        // A short write advances past what was taken, and the loop writes the rest.
        bytes = bytes.subspan(written);
    }
    return 0;
}

std::error_code windows_error(DWORD code) { return {static_cast<int>(code), windows_category}; }

std::unexpected<Error> windows_failure(DWORD code) { return fail(windows_error_text(code)); }

std::error_code folder_error() { return std::make_error_code(std::errc::is_a_directory); }

std::error_code open_error(const std::filesystem::path& path, DWORD code) {
    // Windows reports opening a folder as a file as access denied; when the path's attributes show
    // a directory the caller gets is_a_directory, and otherwise, including when attributes cannot
    // be read, the plain Windows code.
    if (code == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return folder_error();
    }
    return windows_error(code);
}

std::unexpected<Error> failure_of(const std::error_code& error) { return fail(error.message()); }

int runtime_descriptor(WindowsHandle handle, int flags) {
    // On success the C runtime owns the handle and closes it with the descriptor, so the wrapper
    // releases it; on failure (-1) the by-value wrapper still owns it and closes it on return.
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags);
    if (descriptor >= 0) handle.release();
    return descriptor;
}

// _get_osfhandle returns -1 for a bad descriptor, which converts to INVALID_HANDLE_VALUE.
HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

}  // namespace quorvel::platform
