/*
 * Keeps a downloaded installer under this user's sole control on POSIX systems. Folders are
 * checked through an opened descriptor. The download is created exclusively, written, synced, and
 * then swapped for a read-only descriptor proven to be the same file by device and inode. The
 * expected order is create, write, finish_writing, then size, read_at or map, make_executable and
 * rename_over. The destructor unlinks the file unless it was renamed or kept.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/errno_text.hpp"
#include "platform/private_download.hpp"

namespace quorvel::platform {
namespace {

std::unexpected<Error> folder_failure(const std::filesystem::path& folder, const std::string& why) {
    return fail("the folder " + folder.string() + " " + why);
}

// The folder must be this user's own and closed to everybody else; a folder that is ours but
// open wider (made by an older version, or by hand) is closed now.
Result<> keep_private(const std::filesystem::path& folder) {
    // O_NOFOLLOW gives ELOOP for a symlink and O_DIRECTORY gives ENOTDIR for a file, so neither is
    // ever followed or accepted.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) return folder_failure(folder, "is a link or not a folder");
        return folder_failure(folder, "cannot be opened: " + errno_text(errno));
    }
    struct stat info{};
    Result<> outcome;
    if (::fstat(fd, &info) != 0)
        outcome = folder_failure(folder, "cannot be read: " + errno_text(errno));
    else if (info.st_uid != ::geteuid())
        outcome = folder_failure(folder, "belongs to another user");
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        outcome = folder_failure(folder, "cannot be made private: " + errno_text(errno));
    ::close(fd);
    return outcome;
}

}  // namespace

Result<> make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    // Only the last folder gets 0700 here; parents are made with the default mode.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return folder_failure(folder.parent_path(), "cannot be made: " + error.message());
    // An existing folder is accepted, and keep_private then decides whether it may stay.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return folder_failure(folder, "cannot be made: " + errno_text(errno));
    return keep_private(folder);
}

Result<std::filesystem::path> make_private_folder_in(const std::filesystem::path& parent, const std::string& prefix) {
    // mkdtemp replaces the six trailing X's in place, so the returned path is this edited buffer.
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return folder_failure(parent, "has no room for a file: " + errno_text(errno));
    return std::filesystem::path(pattern);  // mkdtemp makes it 0700
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), mapping_(other.mapping_) {}

MappedBytes::~MappedBytes() {
    if (data_ && size_ > 0) ::munmap(const_cast<unsigned char*>(data_), size_);
}

Result<PrivateDownload> PrivateDownload::create(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path path = folder / name;
    // O_EXCL with O_CREAT refuses any existing name, a dangling symlink included, so a planted
    // file is never reused.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno_failure(errno);
    // A umask never widens 0600, but a caller's odd umask could narrow it below what we read back.
    if (::fchmod(fd, 0600) != 0) {
        // errno is saved first because close and unlink may overwrite it.
        int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return errno_failure(error);
    }
    return PrivateDownload(std::move(path), fd);
}

PrivateDownload::PrivateDownload(PrivateDownload&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)), kept_(other.kept_) {}

// A moved-from object holds -1 and removes nothing.
PrivateDownload::~PrivateDownload() {
    if (handle_ < 0) return;
    if (!kept_) ::unlink(path_.c_str());
    ::close(static_cast<int>(handle_));
}

Result<> PrivateDownload::write(std::span<const char> bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked; the span advances past them, and EINTR retries.
        ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_failure(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// The writing descriptor gives way to one that only reads: a file open for writing cannot be run
// ("Text file busy"), and nothing is written after this.
Result<> PrivateDownload::finish_writing() {
    const int written = static_cast<int>(handle_);
    // The data reaches the disk before the writing descriptor is given up.
    if (::fsync(written) != 0) return errno_failure(errno);
    struct stat before{}, after{};
    if (::fstat(written, &before) != 0) return errno_failure(errno);
    int reading = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (reading < 0) return errno_failure(errno);
    // If the name now leads to another file, the writing descriptor stays and the call fails.
    if (::fstat(reading, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
        ::close(reading);
        return fail("the downloaded file was replaced before it could be installed");
    }
    handle_ = reading;
    ::close(written);
    return {};
}

Result<std::uint64_t> PrivateDownload::size() const {
    struct stat info{};
    if (::fstat(static_cast<int>(handle_), &info) != 0) return errno_failure(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

Result<std::size_t> PrivateDownload::read_at(std::uint64_t offset, std::span<char> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n =
            ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_failure(errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<MappedBytes> PrivateDownload::map() const {
    auto length = size();
    if (!length) return std::unexpected(length.error());
    MappedBytes mapped;
    // An empty file maps to an empty MappedBytes, since mmap refuses length zero.
    if (*length == 0) return mapped;
    void* data = ::mmap(nullptr, *length, PROT_READ, MAP_PRIVATE, static_cast<int>(handle_), 0);
    if (data == MAP_FAILED) return errno_failure(errno);
    ::madvise(data, *length, MADV_SEQUENTIAL);
    mapped.data_ = static_cast<const unsigned char*>(data);
    mapped.size_ = *length;
    return mapped;
}

Result<> PrivateDownload::make_executable() {
    // The mode is set through the descriptor, so it applies to the verified file, whatever the
    // name now holds.
    if (::fchmod(static_cast<int>(handle_), 0755) != 0) return errno_failure(errno);
    return {};
}

Result<> PrivateDownload::rename_over(const std::filesystem::path& target) {
    // The folder is private, so the name still names the open file; checked all the same, since
    // moving another file into place would install what was never verified.
    struct stat open_file{}, named{};
    if (::fstat(static_cast<int>(handle_), &open_file) != 0) return errno_failure(errno);
    // lstat judges the name itself, so a link placed there fails the device and inode match.
    if (::lstat(path_.c_str(), &named) != 0 || named.st_dev != open_file.st_dev || named.st_ino != open_file.st_ino)
        return fail("the downloaded file was replaced before it could be installed");
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno_failure(errno);
    path_ = target;
    // From here the destructor no longer unlinks; a failing folder open or fsync below leaves the
    // result a success.
    kept_ = true;
    // The rename lasts only once the folder's entry is on the disk.
    auto folder = target.parent_path();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

}  // namespace quorvel::platform
