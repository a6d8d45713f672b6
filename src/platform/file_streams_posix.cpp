/*
 * Implements the input and output file classes on POSIX descriptors opened with O_CLOEXEC. Each
 * object owns its descriptor: a move sets the source to -1, and the destructor closes the
 * descriptor unless close() already did. Failures come back as errno_failure with the system's
 * errno. Writes go through write_all, restart empties and rewinds the file, and write_out pushes
 * the data to disk with fdatasync.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/errno_text.hpp"
#include "platform/descriptor_posix.hpp"
#include "platform/file_streams.hpp"

namespace quorvel::platform {

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    InputFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd_ < 0) return errno_failure(errno);
    // A folder opens on this system but cannot be read as a file.
    struct stat status{};
    if (::fstat(file.fd_, &status) != 0) return errno_failure(errno);
    if (S_ISDIR(status.st_mode)) return errno_failure(EISDIR);
    return file;
}

Result<FileId> InputFile::id() const {
    struct stat status{};
    if (::fstat(fd_, &status) != 0) return errno_failure(errno);
    return FileId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

Result<std::size_t> InputFile::read(std::span<char> into) {
    // Only EINTR is retried; a short read is returned as it is, and 0 means the end of the file.
    for (;;) {
        const ssize_t got = ::read(fd_, into.data(), into.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return errno_failure(errno);
    }
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    // O_TRUNC empties an existing file, and the umask narrows 0666 for a new one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno_failure(errno);
    return OutputFile(fd);
}

Result<OutputFile> OutputFile::create_new(const std::filesystem::path& path, Readers readers) {
    const mode_t mode = readers == Readers::owner ? 0600 : 0644;
    // O_EXCL together with O_NOFOLLOW fails on anything already at the path, a dangling link
    // included; the mode applies from creation, narrowed by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno_failure(errno);
    return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<> OutputFile::write(std::span<const char> bytes) {
    if (int error = write_all(fd_, bytes)) return errno_failure(error);
    return {};
}

Result<> OutputFile::make_executable() {
    struct stat status{};
    if (::fstat(fd_, &status) != 0) return errno_failure(errno);
    // Execute follows read, so the umask the file was created under still decides (like unzip).
    const mode_t read_bits = status.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    // Each read bit shifted right by 2 becomes the matching execute bit: 0644 gives 0444 >> 2 =
    // 0111, so the result is 0755; 0600 gives 0700.
    if (::fchmod(fd_, (status.st_mode & 07777) | (read_bits >> 2)) != 0) return errno_failure(errno);
    return {};
}

Result<std::uint64_t> OutputFile::size() const {
    struct stat status{};
    if (::fstat(fd_, &status) != 0) return errno_failure(errno);
    return static_cast<std::uint64_t>(status.st_size);
}

Result<> OutputFile::restart() {
    // Truncating leaves the offset at the old end, so without the seek the next write would leave
    // a gap before its bytes.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return errno_failure(errno);
    return {};
}

Result<> OutputFile::write_out() {
    if (::fdatasync(fd_) != 0) return errno_failure(errno);
    return {};
}

Result<> OutputFile::close() {
    // fd_ becomes -1 first, so the destructor never closes it again, even when this close fails.
    if (::close(std::exchange(fd_, -1)) != 0) return errno_failure(errno);
    return {};
}

}  // namespace quorvel::platform
