#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.hpp"
#include "platform/file_streams.hpp"

namespace quorvel::platform {

class FileReplacement;

/// What a name in a folder is, the link itself when it is one.
enum class EntryType { file, folder, link, other };

/// What `Folder::replace_file` does with a link that has the target's name: leave it alone and
/// write nothing, or put the new file in its place (the link goes; what it led to is untouched).
enum class LinkAtName { skip, replace };

/// An open folder from which paths below it are reached without following any link, so that a
/// link left inside (by the user, a mod, an earlier archive) never leads a write or a removal
/// outside it. A relative path takes "/" and "\" as separators; empty names and "." are passed
/// over, so "" names the folder itself. A path that meets a link, a ".." or a NUL byte gives
/// nothing (`std::nullopt`): callers skip it as they skip a name that leaves the folder. On
/// Windows a link is any reparse point that leads elsewhere (a symbolic link, a junction), and a
/// ":" (a drive, or another stream of a file) is refused like a "..".
/// A `name` is one name inside this folder ("" and "." name the folder itself); one with a
/// separator, a NUL byte or ".." is refused ("Invalid argument", or nothing where that is possible).
class Folder {
public:
    /// Opens the folder at `path`. Links in `path` itself are followed: whoever chose the folder
    /// chose them. Fails with the system's text.
    static Result<Folder> open(const std::filesystem::path& path);
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    /// The existing folder `relative` names. Fails with the system's text ("No such file or
    /// directory", "Not a directory").
    Result<std::optional<Folder>> open_folder(std::string_view relative) const;
    /// The folder `relative` names, made with every missing parent. Fails with the system's text.
    Result<std::optional<Folder>> make_folders(std::string_view relative) const;

    /// What `name` is. Fails with the system's text ("No such file or directory").
    Result<EntryType> type_of(std::string_view name) const;
    /// Which file `name` is (a link not followed); nothing when there is none.
    std::optional<FileId> file_id(std::string_view name) const;
    /// Removes `name` as a file; a folder is never removed ("Is a directory"), a link is removed
    /// itself. A missing name gives `std::errc::no_such_file_or_directory`.
    std::error_code remove_file(std::string_view name) const;
    /// A new file that takes the place of `name` only when committed: an existing file is never
    /// written in place (a hard-linked twin keeps its content). It starts with the permissions of
    /// the file it replaces. Nothing when `name` is ".." or a link left alone (`LinkAtName::skip`);
    /// fails with the system's text when `name` is a folder ("Is a directory") or a file nobody may
    /// write ("Permission denied").
    Result<std::optional<FileReplacement>> replace_file(std::string_view name,
                                                        LinkAtName at_link = LinkAtName::skip) const;
    /// Like `replace_file`, but written under the fixed name `temporary`, which outlives this process
    /// when the replacement is kept (`FileReplacement::keep`) or the process ends: a regular file
    /// there that has no other name is continued from its end; anything else at that name (a link, a
    /// hard-linked file, a pipe) is removed and a new, empty file takes it.
    Result<std::optional<FileReplacement>> continue_file(std::string_view temporary, std::string_view name,
                                                         LinkAtName at_link = LinkAtName::skip) const;
    /// The content of the regular file `name`, when it is one and holds at most `max_size` bytes;
    /// nothing when it is missing, a link, a folder, a pipe or larger. Fails with the system's text.
    Result<std::optional<std::string>> read_small_file(std::string_view name, std::size_t max_size) const;
    /// Returns once the files `relative` names, and every folder on their way from this one, are
    /// on the disk: what an install wrote, and nothing else of the file system. A name that no
    /// longer leads to a regular file (missing, a link, a pipe) is passed over. Fails with the
    /// system's text.
    Result<> make_durable(std::span<const std::string> relative) const;

private:
    explicit Folder(int fd) : fd_(fd) {}
    int fd_;
};

/// A file written under a temporary name beside its target. Dropped uncommitted, it is removed and
/// the target is as it was.
class FileReplacement {
public:
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    /// The new content goes here.
    OutputFile& content() { return content_; }
    /// Closes the file and puts it in the target's place in one step, the content's way to the disk
    /// started but not waited for. Fails with the system's text.
    Result<> commit();
    /// Like `commit`, but the rename happens only once this file's content is on the disk, and is
    /// itself on the disk when this returns. A file that vouches for others (a version marker) comes
    /// after `Folder::make_durable` of those, so it never survives a power cut that they do not.
    Result<> commit_durably();
    /// Closes the file and leaves it under its temporary name, for `Folder::continue_file` to take up;
    /// its content's way to the disk is started, as by `commit`.
    Result<> keep();
    /// The name beside the target that the content is written under until it is committed.
    const std::string& temporary_name() const { return temporary_; }

private:
    friend class Folder;
    FileReplacement(int folder_fd, std::string temporary, std::string target, int file_fd, bool replaces);
    Result<> rename_into_place();

    int folder_fd_;
    std::string temporary_;
    std::string target_;
    OutputFile content_;
    bool replaces_;  // a file had the target's name when this started
    bool committed_ = false;
};

}  // namespace quorvel::platform
