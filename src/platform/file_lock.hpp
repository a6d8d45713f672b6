#pragma once
#include <filesystem>
#include <optional>

#include "base/error.hpp"

namespace quorvel::platform {

/// An advisory lock on a file, honoured by every process that takes the same lock (other
/// launchers included): held from `take` until destroyed.
class FileLock {
public:
    /// Creates the file when it is missing and waits until no other holder has it.
    static Result<FileLock> take(const std::filesystem::path& path);
    /// Like `take`, but gives nothing at once while another holder (another open of the file, in
    /// this process or another) has it. A link at `path` is never followed: no file is made where
    /// it leads (on POSIX the open fails, "Too many levels of symbolic links").
    static Result<std::optional<FileLock>> try_take(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quorvel::platform
