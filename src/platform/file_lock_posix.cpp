#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/errno_text.hpp"
#include "platform/file_lock.hpp"

namespace quorvel::platform {

Result<FileLock> FileLock::take(const std::filesystem::path& path) {
    // Read-only is enough for flock, and works on a lock file another launcher created.
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return errno_failure(errno);
    FileLock held(fd);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return errno_failure(errno);
    }
    return held;
}

Result<std::optional<FileLock>> FileLock::try_take(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno_failure(errno);
    FileLock held(fd);
    // flock belongs to the open file, so a second open conflicts even within one process.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::nullopt;
        if (errno != EINTR) return errno_failure(errno);
    }
    return held;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Closing the last descriptor of the open file releases the lock.
FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvel::platform
