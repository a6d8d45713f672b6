#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <winternl.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_access.hpp"
#include "platform/replacement_names.hpp"
#include "platform/windows_handle.hpp"
#include "platform/windows_text.hpp"
#include "server_contract/relative_names.hpp"

// Every name is opened relative to an open folder's handle (the system's own form of openat), so
// that a folder renamed or replaced by a link meanwhile never redirects a write. Names are never
// resolved through a reparse point that leads elsewhere (a symbolic link or a junction). Handles
// are kept as C runtime descriptors, which the shared types hold.

namespace quorvel::platform {
namespace {

#ifndef STATUS_OBJECT_NAME_COLLISION
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035L);
#endif
#ifndef STATUS_NOT_A_DIRECTORY
constexpr NTSTATUS STATUS_NOT_A_DIRECTORY = static_cast<NTSTATUS>(0xC0000103L);
#endif

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK folder_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG plain_options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT;
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

using server_contract::is_name_separator;
bool names_self(std::string_view name) { return name.empty() || name == "."; }

// One name inside a folder: no separator, no "..", no NUL, and no ":", which would name a drive or
// another stream of a file rather than a file in this folder.
bool is_plain_name(std::string_view name) {
    for (char c : name)
        if (is_name_separator(c) || c == '\0' || c == ':') return false;
    return name != "..";
}

std::optional<std::vector<std::wstring>> path_names(std::string_view relative) {
    std::vector<std::wstring> names;
    for (const auto name : server_contract::names_along(relative)) {
        if (names_self(name)) continue;
        if (!is_plain_name(name)) return std::nullopt;
        names.push_back(wide_text(name));
    }
    return names;
}

DWORD error_of(NTSTATUS status) { return ::RtlNtStatusToDosError(status); }

struct Opened {
    WindowsHandle handle;
    NTSTATUS status = 0;
};

// `name` (one name) opened beneath `folder`; a reparse point is opened itself, never followed.
Opened open_beneath(HANDLE folder, const std::wstring& name, ACCESS_MASK access, DWORD share, ULONG disposition,
                    ULONG options, ULONG attributes = FILE_ATTRIBUTE_NORMAL) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status = ::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                                           disposition, options | plain_options, nullptr, 0);
    if (status < 0) return Opened{WindowsHandle(), status};
    return Opened{WindowsHandle(handle), status};
}

struct Tag {
    DWORD attributes = 0;
    bool link = false;  // a reparse point that leads elsewhere
};

std::optional<Tag> tag_of(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return std::nullopt;
    const bool link =
        (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(info.ReparseTag);
    return Tag{info.FileAttributes, link};
}

Result<Tag> tag_or_failure(HANDLE handle) {
    auto tag = tag_of(handle);
    if (!tag) return windows_failure(::GetLastError());
    return *tag;
}

int descriptor_of(WindowsHandle handle) { return runtime_descriptor(std::move(handle), _O_RDONLY | _O_BINARY); }

// How a walk to a folder ended: reached, stopped at a link, or failed with `error`.
struct Walk {
    WindowsHandle folder = WindowsHandle();
    bool link = false;
    DWORD error = 0;
};

Walk walk_beneath(HANDLE base, const std::vector<std::wstring>& names, bool make_missing) {
    HANDLE duplicate = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(::GetCurrentProcess(), base, ::GetCurrentProcess(), &duplicate, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return Walk{.error = ::GetLastError()};
    WindowsHandle current(duplicate);
    for (const auto& name : names) {
        auto opened = open_beneath(current.get(), name, folder_access, share_all,
                                   make_missing ? FILE_OPEN_IF : FILE_OPEN, FILE_DIRECTORY_FILE);
        if (opened.status == STATUS_NOT_A_DIRECTORY) {
            // A link to a file shows as "not a folder": the name itself tells which it is.
            auto itself = open_beneath(current.get(), name, FILE_READ_ATTRIBUTES, share_all, FILE_OPEN, 0);
            auto tag = itself.handle.valid() ? tag_of(itself.handle.get()) : std::nullopt;
            if (tag && tag->link) return Walk{.link = true};
            return Walk{.error = error_of(opened.status)};
        }
        if (opened.status < 0) return Walk{.error = error_of(opened.status)};
        auto tag = tag_of(opened.handle.get());
        if (!tag) return Walk{.error = ::GetLastError()};
        if (tag->link) return Walk{.link = true};
        current = std::move(opened.handle);
    }
    return Walk{.folder = std::move(current)};
}

Result<std::optional<Folder>> reach(int base, std::string_view relative, bool make_missing,
                                    Folder (*make)(int descriptor)) {
    const auto names = path_names(relative);
    if (!names) return std::nullopt;
    auto walk = walk_beneath(handle_of(base), *names, make_missing);
    if (walk.link) return std::nullopt;
    if (walk.error) return windows_failure(walk.error);
    const int descriptor = descriptor_of(std::move(walk.folder));
    if (descriptor < 0) return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
    return make(descriptor);
}

// Removes the file `handle` was opened on (with DELETE access) once it is closed.
DWORD mark_for_removal(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return ::GetLastError();
    return 0;
}

DWORD remove_beneath(HANDLE folder, const std::wstring& name) {
    auto opened = open_beneath(folder, name, DELETE | FILE_READ_ATTRIBUTES, share_all, FILE_OPEN, 0);
    if (opened.status < 0) return error_of(opened.status);
    return mark_for_removal(opened.handle.get());
}

// What stands at `target` in `folder` before it is replaced: its tag when there is an entry,
// nothing when there is none. A link the caller skips is `skipped`; a folder (or a link to one) is
// refused, since no file may be renamed over it.
struct EntryToReplace {
    bool skipped = false;
    std::optional<Tag> tag;
};
Result<EntryToReplace> entry_to_replace(HANDLE folder, const std::wstring& target, LinkAtName at_link) {
    auto old = open_beneath(folder, target, FILE_READ_ATTRIBUTES, share_all, FILE_OPEN, 0);
    if (old.status < 0) {
        if (const DWORD error = error_of(old.status); error != ERROR_FILE_NOT_FOUND) return windows_failure(error);
        return EntryToReplace{.skipped = false, .tag = std::nullopt};
    }
    auto tag = tag_or_failure(old.handle.get());
    if (!tag) return std::unexpected(tag.error());
    if (tag->link && at_link == LinkAtName::skip) return EntryToReplace{.skipped = true, .tag = std::nullopt};
    if ((tag->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return failure_of(folder_error());
    return EntryToReplace{.skipped = false, .tag = *tag};
}

}  // namespace

Result<Folder> Folder::open(const std::filesystem::path& path) {
    // Links in the path itself are followed: whoever chose the folder chose them.
    WindowsHandle folder(::CreateFileW(path.c_str(), folder_access, share_all, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid()) return windows_failure(::GetLastError());
    auto tag = tag_or_failure(folder.get());
    if (!tag) return std::unexpected(tag.error());
    if ((tag->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return windows_failure(ERROR_DIRECTORY);
    const int descriptor = descriptor_of(std::move(folder));
    if (descriptor < 0) return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
    return Folder(descriptor);
}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Folder::~Folder() {
    if (fd_ >= 0) ::_close(fd_);
}

Result<std::optional<Folder>> Folder::open_folder(std::string_view relative) const {
    return reach(fd_, relative, false, [](int descriptor) { return Folder(descriptor); });
}

Result<std::optional<Folder>> Folder::make_folders(std::string_view relative) const {
    return reach(fd_, relative, true, [](int descriptor) { return Folder(descriptor); });
}

Result<EntryType> Folder::type_of(std::string_view name) const {
    std::optional<Tag> tag;
    if (names_self(name)) {
        tag = tag_of(handle_of(fd_));
        if (!tag) return windows_failure(::GetLastError());
    } else {
        if (!is_plain_name(name)) return windows_failure(ERROR_INVALID_NAME);
        auto opened = open_beneath(handle_of(fd_), wide_text(name), FILE_READ_ATTRIBUTES, share_all, FILE_OPEN, 0);
        if (opened.status < 0) return windows_failure(error_of(opened.status));
        auto found = tag_or_failure(opened.handle.get());
        if (!found) return std::unexpected(found.error());
        tag = *found;
    }
    if (tag->link) return EntryType::link;
    if ((tag->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::folder;
    if ((tag->attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryType::other;
    return EntryType::file;
}

std::optional<FileId> Folder::file_id(std::string_view name) const {
    if (names_self(name) || !is_plain_name(name)) return std::nullopt;
    auto opened = open_beneath(handle_of(fd_), wide_text(name), FILE_READ_ATTRIBUTES, share_all, FILE_OPEN, 0);
    if (opened.status < 0) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(opened.handle.get(), &information)) return std::nullopt;
    return FileId{information.dwVolumeSerialNumber,
                  (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

std::error_code Folder::remove_file(std::string_view name) const {
    if (names_self(name)) return folder_error();
    if (!is_plain_name(name)) return windows_error(ERROR_INVALID_NAME);
    auto opened = open_beneath(handle_of(fd_), wide_text(name), DELETE | FILE_READ_ATTRIBUTES, share_all, FILE_OPEN, 0);
    if (opened.status < 0) return windows_error(error_of(opened.status));
    auto tag = tag_of(opened.handle.get());
    if (!tag) return windows_error(::GetLastError());
    // A folder is never removed; a link (to a folder too) is removed itself.
    if ((tag->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !tag->link) return folder_error();
    if (DWORD error = mark_for_removal(opened.handle.get())) return windows_error(error);
    return {};
}

Result<std::optional<FileReplacement>> Folder::replace_file(std::string_view name, LinkAtName at_link) const {
    if (names_self(name)) return failure_of(folder_error());
    if (!is_plain_name(name)) return std::nullopt;
    const HANDLE folder = handle_of(fd_);
    const std::wstring target = wide_text(name);

    auto existing = entry_to_replace(folder, target, at_link);
    if (!existing) return std::unexpected(existing.error());
    if (existing->skipped) return std::nullopt;
    const bool exists = existing->tag.has_value();
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (const auto& tag = existing->tag) {
        // Writing a read-only file in place would be refused; replacing it is no less.
        if ((tag->attributes & FILE_ATTRIBUTE_READONLY) != 0) return windows_failure(ERROR_ACCESS_DENIED);
        if (!tag->link && (tag->attributes & kept_attributes) != 0) attributes = tag->attributes & kept_attributes;
    }

    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = replacement_temporary_name(::GetCurrentProcessId(), counter++);
        // DELETE access: the file is renamed into place, or removed, through this handle.
        auto created = open_beneath(folder, wide_text(temporary), GENERIC_WRITE | DELETE, FILE_SHARE_READ, FILE_CREATE,
                                    FILE_NON_DIRECTORY_FILE, attributes);
        if (created.status == STATUS_OBJECT_NAME_COLLISION) continue;
        if (created.status < 0) return windows_failure(error_of(created.status));
        HANDLE duplicate = INVALID_HANDLE_VALUE;
        if (!::DuplicateHandle(::GetCurrentProcess(), folder, ::GetCurrentProcess(), &duplicate, 0, FALSE,
                               DUPLICATE_SAME_ACCESS)) {
            const DWORD error = ::GetLastError();
            mark_for_removal(created.handle.get());
            return windows_failure(error);
        }
        const int folder_descriptor = descriptor_of(WindowsHandle(duplicate));
        const int file_descriptor = descriptor_of(std::move(created.handle));
        if (folder_descriptor < 0 || file_descriptor < 0) {
            if (folder_descriptor >= 0) {
                remove_beneath(handle_of(folder_descriptor), wide_text(temporary));
                ::_close(folder_descriptor);
            }
            if (file_descriptor >= 0) ::_close(file_descriptor);
            return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
        }
        return FileReplacement(folder_descriptor, std::move(temporary), std::string(name), file_descriptor, exists);
    }
    return windows_failure(ERROR_FILE_EXISTS);
}

Result<std::optional<FileReplacement>> Folder::continue_file(std::string_view temporary, std::string_view name,
                                                             LinkAtName at_link) const {
    if (names_self(name) || names_self(temporary)) return failure_of(folder_error());
    if (!is_plain_name(name) || !is_plain_name(temporary) || name == temporary) return std::nullopt;
    const HANDLE folder = handle_of(fd_);
    auto existing = entry_to_replace(folder, wide_text(name), at_link);
    if (!existing) return std::unexpected(existing.error());
    if (existing->skipped) return std::nullopt;
    const bool exists = existing->tag.has_value();

    const std::wstring kept = wide_text(temporary);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto opened = open_beneath(folder, kept, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                   FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE);
        if (opened.status < 0) return windows_failure(error_of(opened.status));
        auto tag = tag_or_failure(opened.handle.get());
        if (!tag) return std::unexpected(tag.error());
        BY_HANDLE_FILE_INFORMATION information{};
        if (!::GetFileInformationByHandle(opened.handle.get(), &information)) return windows_failure(::GetLastError());
        // A second name would let the writes reach a file elsewhere.
        if (!tag->link && information.nNumberOfLinks == 1) {
            if (!::SetFilePointerEx(opened.handle.get(), LARGE_INTEGER{}, nullptr, FILE_END))
                return windows_failure(::GetLastError());
            HANDLE duplicate = INVALID_HANDLE_VALUE;
            if (!::DuplicateHandle(::GetCurrentProcess(), folder, ::GetCurrentProcess(), &duplicate, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS))
                return windows_failure(::GetLastError());
            const int folder_descriptor = descriptor_of(WindowsHandle(duplicate));
            if (folder_descriptor < 0) return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
            const int file_descriptor = descriptor_of(std::move(opened.handle));
            if (file_descriptor < 0) {
                ::_close(folder_descriptor);
                return windows_failure(ERROR_TOO_MANY_OPEN_FILES);
            }
            return FileReplacement(folder_descriptor, std::string(temporary), std::string(name), file_descriptor,
                                   exists);
        }
        // Not a file of this folder's own: its name is taken for a new one.
        if (const DWORD error = mark_for_removal(opened.handle.get())) return windows_failure(error);
    }
    return windows_failure(ERROR_FILE_EXISTS);
}

Result<std::optional<std::string>> Folder::read_small_file(std::string_view name, std::size_t max_size) const {
    if (names_self(name) || !is_plain_name(name)) return std::nullopt;
    auto opened =
        open_beneath(handle_of(fd_), wide_text(name), GENERIC_READ, share_all, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (opened.status < 0) {
        const DWORD error = error_of(opened.status);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED)
            return std::nullopt;
        return windows_failure(error);
    }
    auto tag = tag_or_failure(opened.handle.get());
    if (!tag) return std::unexpected(tag.error());
    if (tag->link) return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(opened.handle.get(), &size)) return windows_failure(::GetLastError());
    if (static_cast<std::uint64_t>(size.QuadPart) > max_size) return std::nullopt;
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        DWORD got = 0;
        if (!::ReadFile(opened.handle.get(), content.data() + filled, static_cast<DWORD>(content.size() - filled), &got,
                        nullptr))
            return windows_failure(::GetLastError());
        if (got == 0) break;
        filled += got;
    }
    content.resize(filled);
    return content;
}

Result<> Folder::make_durable(std::span<const std::string> relative) const {
    std::map<std::vector<std::wstring>, std::vector<std::wstring>> files_by_folder;
    for (const auto& path : relative) {
        auto names = path_names(path);
        if (!names || names->empty()) continue;
        std::wstring file = std::move(names->back());
        names->pop_back();
        files_by_folder[*names].push_back(std::move(file));
    }
    // Only the files are flushed: the file system logs its folders' names itself, and a folder
    // handle cannot be flushed without administrator rights.
    for (const auto& [folder_names, files] : files_by_folder) {
        auto walk = walk_beneath(handle_of(fd_), folder_names, false);
        if (walk.link || walk.error == ERROR_FILE_NOT_FOUND || walk.error == ERROR_PATH_NOT_FOUND) continue;
        if (walk.error) return windows_failure(walk.error);
        for (const auto& name : files) {
            auto opened = open_beneath(walk.folder.get(), name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, share_all,
                                       FILE_OPEN, FILE_NON_DIRECTORY_FILE);
            // A read-only file cannot be opened for the flush: it is left to the lazy writer.
            if (opened.status < 0) {
                const DWORD error = error_of(opened.status);
                if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED)
                    continue;
                return windows_failure(error);
            }
            auto tag = tag_of(opened.handle.get());
            if (!tag || tag->link) continue;
            if (!::FlushFileBuffers(opened.handle.get())) return windows_failure(::GetLastError());
        }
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
    if (!committed_) {
        if (content_.fd_ >= 0) {
            mark_for_removal(handle_of(content_.fd_));
        } else {
            remove_beneath(handle_of(folder_fd_), wide_text(temporary_));
        }
    }
    ::_close(folder_fd_);
}

Result<> FileReplacement::rename_into_place() {
    // Renamed through its own handle, within the folder's handle: no path is resolved again. The
    // system's own call, since the Win32 one reads a plain name as relative to the current folder.
    const std::wstring target = wide_text(target_);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFORMATION) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = handle_of(folder_fd_);
    rename->FileNameLength = static_cast<ULONG>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtSetInformationFile(handle_of(content_.fd_), &io, rename,
                                                   static_cast<ULONG>(buffer.size()), FileRenameInformation);
    if (status < 0) return windows_failure(error_of(status));
    committed_ = true;
    return content_.close();
}

Result<> FileReplacement::keep() {
    committed_ = true;
    return content_.close();
}

// The system's lazy writer starts on the content within a second by itself; it offers no call
// that starts it sooner without waiting for it.
Result<> FileReplacement::commit() { return rename_into_place(); }

Result<> FileReplacement::commit_durably() {
    // The marker's own content and its new name are on the disk when this returns; the files it
    // vouches for were flushed before (`Folder::make_durable`).
    if (!::FlushFileBuffers(handle_of(content_.fd_))) return windows_failure(::GetLastError());
    if (auto renamed = rename_into_place(); !renamed) return renamed;
    return {};
}

}  // namespace quorvel::platform
