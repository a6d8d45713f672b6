#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "base/errno_text.hpp"
#include "platform/descriptor_posix.hpp"
#include "platform/files.hpp"

namespace quorvel::platform {
namespace {

// A name of our own beside the target; O_EXCL makes sure no other file is reused.
Result<std::pair<std::filesystem::path, Descriptor>> create_temporary_beside(const std::filesystem::path& path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(".");
        name.append(path.filename().string()).append(".").append(std::to_string(::getpid()));
        name.append(".").append(std::to_string(counter.fetch_add(1))).append(".tmp");
        auto temporary = path.parent_path() / name;
        Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid()) return std::pair{temporary, std::move(fd)};
        if (errno != EEXIST) return errno_failure(errno);
    }
    return errno_failure(EEXIST);
}

// The file a write replaces: `path` itself, or the file its chain of links ends at, so that a
// linked file stays linked. A link to nothing names the file to create.
Result<std::filesystem::path> final_target(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info{};
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT) return target;
            return errno_failure(errno);
        }
        if (!S_ISLNK(info.st_mode)) return target;
        std::error_code error;
        auto next = std::filesystem::read_symlink(target, error);
        if (error) return fail(error.message());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return errno_failure(ELOOP);
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return errno_failure(errno);
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_failure(errno);
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    auto target = final_target(path);
    if (!target) return std::unexpected(target.error());
    auto created = create_temporary_beside(*target);
    if (!created) return std::unexpected(created.error());
    auto& [temporary, fd] = *created;
    auto discard = [&](int code) {
        ::unlink(temporary.c_str());
        return errno_failure(code);
    };
    // The new file keeps the old one's permissions (a private 0600 file stays private).
    struct stat old{};
    if (::stat(target->c_str(), &old) == 0 && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return discard(errno);
    std::span<const char> left(bytes);
    if (int error = write_all(fd.get(), left)) return discard(error);
    if (::fsync(fd.get()) != 0) return discard(errno);
    if (int error = fd.close()) return discard(error);
    if (::rename(temporary.c_str(), target->c_str()) != 0) return discard(errno);
    // The rename itself lasts only once the folder's entry is on the disk.
    Descriptor folder(::open(target->parent_path().empty() ? "." : target->parent_path().c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
    return {};
}

}  // namespace quorvel::platform
