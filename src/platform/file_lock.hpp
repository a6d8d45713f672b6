#pragma once
#include <filesystem>

#include "base/error.hpp"

namespace quorvel::platform {

/// An advisory lock on a file, honoured by every process that takes the same lock (other
/// launchers included): held from `take` until destroyed.
class FileLock {
public:
    /// Creates the file when it is missing and waits until no other holder has it.
    static Result<FileLock> take(const std::filesystem::path& path);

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
