#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/errno_text.hpp"
#include "platform/descriptor_posix.hpp"
#include "platform/folder_access.hpp"
#include "platform/replacement_names.hpp"
#include "server_contract/relative_names.hpp"

namespace quorvel::platform {
namespace {

// Set for good once the kernel shows it cannot resolve beneath a folder.
std::atomic<bool> name_by_name{false};

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

using server_contract::is_name_separator;
bool names_self(std::string_view name) { return name.empty() || name == "."; }

// One name inside a folder: no separator, no "..", and no NUL, which would cut it short.
bool is_plain_name(std::string_view name) {
    for (char c : name)
        if (is_name_separator(c) || c == '\0') return false;
    return name != "..";
}

// The names along a relative path, empty ones and "." left out; nothing when one cannot be
// reached beneath the folder.
std::optional<std::vector<std::string>> path_names(std::string_view relative) {
    std::vector<std::string> names;
    for (const auto name : server_contract::names_along(relative)) {
        if (names_self(name)) continue;
        if (!is_plain_name(name)) return std::nullopt;
        names.emplace_back(name);
    }
    return names;
}

int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// How a walk to a folder ended: reached, stopped at a link, or failed with `error`.
struct Walk {
    Descriptor folder = Descriptor();
    bool link = false;
    int error = 0;
};

// A link met where a folder was asked for shows as "not a folder" (or, on the way, as a loop):
// the name itself tells which.
bool is_link(int folder, const std::string& name) {
    struct stat status{};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The kernel resolves the whole path at once, refusing links and anything outside `base`. It only
// answers when it reached the folder or met a link; anything else (a missing or a plain name, a
// kernel before 5.6, a sandbox that forbids the call) the walk name by name decides.
std::optional<Walk> open_with_openat2(int base, const std::vector<std::string>& names) {
    std::string joined;
    for (const auto& name : names) joined.append(joined.empty() ? "" : "/").append(name);
    open_how how{};
    how.flags = folder_flags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename elsewhere raced the lookup; it may be asked again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const long fd = ::syscall(SYS_openat2, base, joined.c_str(), &how, sizeof how);
        if (fd >= 0) return Walk{.folder = Descriptor(static_cast<int>(fd))};
        if (errno == EAGAIN || errno == EINTR) continue;
        if (errno == ENOSYS) {
            name_by_name = true;
            return std::nullopt;
        }
        if (errno == ELOOP || errno == EXDEV) return Walk{.link = true};
        return std::nullopt;
    }
    return std::nullopt;
}

// One name at a time, each opened from the one before without following a link.
Walk open_name_by_name(int base, const std::vector<std::string>& names, bool make_missing) {
    Descriptor current(duplicate(base));
    if (current.get() < 0) return Walk{.error = errno};
    for (const auto& name : names) {
        int fd = ::openat(current.get(), name.c_str(), folder_flags);
        if (fd < 0 && errno == ENOENT && make_missing) {
            if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return Walk{.error = errno};
            fd = ::openat(current.get(), name.c_str(), folder_flags);
        }
        if (fd < 0) {
            const int error = errno;
            if ((error == ENOTDIR || error == ELOOP) && is_link(current.get(), name)) return Walk{.link = true};
            return Walk{.error = error};
        }
        current.reset(fd);
    }
    return Walk{.folder = std::move(current)};
}

Walk open_beneath(int base, const std::vector<std::string>& names, bool make_missing) {
    if (!names.empty() && !name_by_name) {
        if (auto walk = open_with_openat2(base, names)) return std::move(*walk);
    }
    return open_name_by_name(base, names, make_missing);
}

// What stands at `target` in the folder `folder` before it is replaced: its status when there is an
// entry, nothing when there is none. A link the caller skips is `skipped`; a folder is refused,
// since no file may be renamed over one.
struct EntryToReplace {
    bool skipped = false;
    std::optional<struct stat> status;
};
Result<EntryToReplace> entry_to_replace(int folder, const std::string& target, LinkAtName at_link) {
    struct stat status{};
    if (::fstatat(folder, target.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return errno_failure(errno);
        return EntryToReplace{};
    }
    // A link is replaced as a name of its own: the rename never follows it.
    if (S_ISLNK(status.st_mode) && at_link == LinkAtName::skip)
        return EntryToReplace{.skipped = true, .status = std::nullopt};
    if (S_ISDIR(status.st_mode)) return errno_failure(EISDIR);
    return EntryToReplace{.skipped = false, .status = status};
}

}  // namespace

Result<Folder> Folder::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno_failure(errno);
    return Folder(fd);
}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::optional<Folder>> Folder::open_folder(std::string_view relative) const {
    const auto names = path_names(relative);
    if (!names) return std::nullopt;
    auto walk = open_beneath(fd_, *names, false);
    if (walk.link) return std::nullopt;
    if (walk.error) return errno_failure(walk.error);
    return Folder(walk.folder.release());
}

Result<std::optional<Folder>> Folder::make_folders(std::string_view relative) const {
    const auto names = path_names(relative);
    if (!names) return std::nullopt;
    // Usually every folder is there already, and one call finds it.
    auto walk = open_beneath(fd_, *names, true);
    if (walk.link) return std::nullopt;
    if (walk.error) return errno_failure(walk.error);
    return Folder(walk.folder.release());
}

Result<EntryType> Folder::type_of(std::string_view name) const {
    struct stat status{};
    if (names_self(name)) {
        if (::fstat(fd_, &status) != 0) return errno_failure(errno);
    } else {
        if (!is_plain_name(name)) return errno_failure(EINVAL);
        if (::fstatat(fd_, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno_failure(errno);
    }
    if (S_ISREG(status.st_mode)) return EntryType::file;
    if (S_ISDIR(status.st_mode)) return EntryType::folder;
    if (S_ISLNK(status.st_mode)) return EntryType::link;
    return EntryType::other;
}

std::optional<FileId> Folder::file_id(std::string_view name) const {
    struct stat status{};
    if (names_self(name) || !is_plain_name(name)) return std::nullopt;
    if (::fstatat(fd_, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::error_code Folder::remove_file(std::string_view name) const {
    if (names_self(name)) return std::error_code(EISDIR, std::generic_category());
    if (!is_plain_name(name)) return std::error_code(EINVAL, std::generic_category());
    // Without AT_REMOVEDIR a folder is refused (EISDIR), even an empty one.
    if (::unlinkat(fd_, std::string(name).c_str(), 0) == 0) return {};
    return std::error_code(errno, std::generic_category());
}

Result<std::optional<FileReplacement>> Folder::replace_file(std::string_view name, LinkAtName at_link) const {
    if (names_self(name)) return errno_failure(EISDIR);
    if (!is_plain_name(name)) return std::nullopt;
    const std::string target(name);

    auto existing = entry_to_replace(fd_, target, at_link);
    if (!existing) return std::unexpected(existing.error());
    if (existing->skipped) return std::nullopt;
    const bool exists = existing->status.has_value();
    std::optional<mode_t> kept_mode;
    if (exists && S_ISREG(existing->status->st_mode)) {
        // Writing the file in place needed permission to write it; replacing it needs no less.
        if (::faccessat(fd_, target.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return errno_failure(errno);
        kept_mode = existing->status->st_mode & 0777;
    }

    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = replacement_temporary_name(::getpid(), counter++);
        Descriptor folder(duplicate(fd_));
        if (folder.get() < 0) return errno_failure(errno);
        const int fd = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno_failure(errno);
        }
        FileReplacement replacement(folder.release(), std::move(temporary), target, fd, exists);
        if (kept_mode && ::fchmod(fd, *kept_mode) != 0) return errno_failure(errno);
        return replacement;
    }
    return errno_failure(EEXIST);
}

Result<std::optional<FileReplacement>> Folder::continue_file(std::string_view temporary, std::string_view name,
                                                             LinkAtName at_link) const {
    if (names_self(name) || names_self(temporary)) return errno_failure(EISDIR);
    if (!is_plain_name(name) || !is_plain_name(temporary) || name == temporary) return std::nullopt;
    const std::string target(name);
    auto existing = entry_to_replace(fd_, target, at_link);
    if (!existing) return std::unexpected(existing.error());
    if (existing->skipped) return std::nullopt;
    const bool exists = existing->status.has_value();

    const std::string kept(temporary);
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Descriptor file(::openat(fd_, kept.c_str(), flags | O_CREAT, 0666));
        if (file.get() >= 0) {
            struct stat found{};
            if (::fstat(file.get(), &found) != 0) return errno_failure(errno);
            // A second name would let the writes reach a file elsewhere.
            if (S_ISREG(found.st_mode) && found.st_nlink == 1) {
                Descriptor folder(duplicate(fd_));
                if (folder.get() < 0) return errno_failure(errno);
                // Writes must block like any file's; the pipe check is done.
                if (::fcntl(file.get(), F_SETFL, O_APPEND) != 0) return errno_failure(errno);
                return FileReplacement(folder.release(), kept, target, file.release(), exists);
            }
        } else if (errno != ELOOP && errno != ENXIO && errno != EISDIR) {
            return errno_failure(errno);
        }
        // Not a file of this folder's own: its name is taken for a new one.
        if (::unlinkat(fd_, kept.c_str(), 0) != 0 && errno != ENOENT) return errno_failure(errno);
    }
    return errno_failure(EEXIST);
}

Result<std::optional<std::string>> Folder::read_small_file(std::string_view name, std::size_t max_size) const {
    if (names_self(name) || !is_plain_name(name)) return std::nullopt;
    Descriptor file(::openat(fd_, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO) return std::nullopt;
        return errno_failure(errno);
    }
    struct stat status{};
    if (::fstat(file.get(), &status) != 0) return errno_failure(errno);
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > max_size) return std::nullopt;
    std::string content(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno_failure(errno);
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

namespace {

// Flushes of many files wait for the same journal commit when they run side by side, instead of
// one commit and one cache flush each: an install of a thousand files waits a fraction as long.
constexpr std::size_t side_by_side_flushes = 8;

// Flushes the regular file `name` of `folder`: 0, or the errno of a failure. Never through a link,
// and a pipe put there would never answer a blocking open; what is no longer a file is passed over.
int flush_file(int folder, const std::string& name) {
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return errno == ENOENT || errno == ELOOP || errno == ENXIO ? 0 : errno;
    struct stat status{};
    if (::fstat(file.get(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return 0;
    // Its write-back started when it was committed: this mostly waits for what is under way.
    return ::fsync(file.get()) != 0 ? errno : 0;
}

// Runs `work` on up to `count` threads, this one among them, and waits for them all.
template <typename Work>
void run_side_by_side(Work work, std::size_t count) {
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < count; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer helpers: the work is shared among those there are
        }
    }
    work();
    for (auto& helper : helpers) helper.join();
}

}  // namespace

Result<> Folder::make_durable(std::span<const std::string> relative) const {
    // Grouped by folder, so that each is opened and flushed once; every folder on the way may be
    // new, and its name in its parent must last as well.
    std::map<std::vector<std::string>, std::vector<std::string>> files_by_folder;
    for (const auto& path : relative) {
        auto names = path_names(path);
        if (!names || names->empty()) continue;
        std::string file = std::move(names->back());
        names->pop_back();
        files_by_folder[*names].push_back(std::move(file));
        while (!names->empty()) {
            names->pop_back();
            files_by_folder.try_emplace(*names);
        }
    }
    std::vector<Descriptor> folders;
    std::vector<std::pair<int, const std::string*>> files;
    for (const auto& [folder_names, names] : files_by_folder) {
        auto walk = open_beneath(fd_, folder_names, false);
        if (walk.link || walk.error == ENOENT || walk.error == ENOTDIR) continue;
        if (walk.error) return errno_failure(walk.error);
        for (const auto& name : names) files.emplace_back(walk.folder.get(), &name);
        folders.push_back(std::move(walk.folder));
    }

    std::atomic<std::size_t> next{0};
    std::atomic<int> failure{0};
    run_side_by_side(
        [&] {
            for (std::size_t i = next++; i < files.size() && failure == 0; i = next++) {
                if (int error = flush_file(files[i].first, *files[i].second)) {
                    int none = 0;
                    failure.compare_exchange_strong(none, error);
                }
            }
        },
        std::min(side_by_side_flushes, files.size()));
    if (failure != 0) return errno_failure(failure);

    for (const auto& folder : folders) {
        // Some file systems cannot flush a folder (EINVAL) and keep its names another way.
        if (::fsync(folder.get()) != 0 && errno != EINVAL) return errno_failure(errno);
    }
    return {};
}

FileReplacement::FileReplacement(int folder_fd, std::string temporary, std::string target, int file_fd, bool replaces)
    : folder_fd_(folder_fd),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      content_(file_fd),
      replaces_(replaces) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : folder_fd_(std::exchange(other.folder_fd_, -1)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      content_(std::move(other.content_)),
      replaces_(other.replaces_),
      committed_(std::exchange(other.committed_, true)) {}

FileReplacement::~FileReplacement() {
    if (folder_fd_ < 0) return;
    if (!committed_) ::unlinkat(folder_fd_, temporary_.c_str(), 0);
    ::close(folder_fd_);
}

Result<> FileReplacement::rename_into_place() {
    // Renaming over a file makes some file systems (ext4) write the new content out there and
    // then, milliseconds per file; exchanging the two names and removing the old content after
    // does not, and the name never goes missing either way.
    const char* temporary = temporary_.c_str();
    const char* target = target_.c_str();
    if (replaces_ && ::renameat2(folder_fd_, temporary, folder_fd_, target, RENAME_EXCHANGE) == 0) {
        committed_ = true;
        if (::unlinkat(folder_fd_, temporary, 0) == 0) return {};
        // Something made a folder there since it was looked at: put it back and leave it.
        const int error = errno;
        if (::renameat2(folder_fd_, temporary, folder_fd_, target, RENAME_EXCHANGE) == 0) committed_ = false;
        return errno_failure(error);
    }
    // No file to exchange with (or no exchange on this file system): a plain rename.
    if (::renameat(folder_fd_, temporary, folder_fd_, target) != 0) return errno_failure(errno);
    committed_ = true;
    return {};
}

Result<> FileReplacement::keep() {
    committed_ = true;
    // A file kept to be put in place later goes to the disk meanwhile (as `commit` starts it), so
    // that making it durable then finds little left to wait for.
    (void)::sync_file_range(content_.fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    return content_.close();
}

Result<> FileReplacement::commit() {
    // The disk starts on the content now, while later files are still being written, so that
    // making them all durable at the end finds little left to wait for. Only a hint: a failure is
    // seen by that later flush.
    (void)::sync_file_range(content_.fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (auto closed = content_.close(); !closed) return closed;
    return rename_into_place();
}

Result<> FileReplacement::commit_durably() {
    if (::fsync(content_.fd_) != 0) return errno_failure(errno);
    if (auto closed = content_.close(); !closed) return closed;
    if (auto renamed = rename_into_place(); !renamed) return renamed;
    // The file is in place either way; a failing folder flush only leaves its lasting to the system.
    (void)::fsync(folder_fd_);
    return {};
}

}  // namespace quorvel::platform
