#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "base/error.hpp"

// A downloaded file that must be the one later installed: only this user can reach it, it is
// created fresh (never through a link or over a planted file), read back from the same open file
// and moved into place as the same file.

namespace quorvel::platform {

/// Makes `folder` (and its parents) when missing and keeps it private: a real folder, not a link,
/// owned by this user, which nobody else may enter (mode 0700 on POSIX; on Windows the folders
/// under the user's local application data are the user's alone). Fails naming the folder.
Result<> make_private_folder(const std::filesystem::path& folder);

/// A fresh private folder made inside `parent` (a name starting with `prefix` and a random
/// part), for a file that must then be renamed within `parent`'s file system.
Result<std::filesystem::path> make_private_folder_in(const std::filesystem::path& parent, const std::string& prefix);

/// The whole file mapped for reading, without copying it to the heap.
class MappedBytes {
public:
    MappedBytes() = default;
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes& operator=(MappedBytes&&) = delete;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes();
    std::span<const unsigned char> bytes() const { return {data_, size_}; }

private:
    friend class PrivateDownload;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;  // the mapping object on Windows
};

class PrivateDownload {
public:
    /// Creates `folder / name`, which must not exist (never following a link), readable and
    /// writable by this user alone. `folder` should come from one of the two calls above.
    static Result<PrivateDownload> create(const std::filesystem::path& folder, const std::string& name);
    PrivateDownload(PrivateDownload&& other) noexcept;
    PrivateDownload& operator=(PrivateDownload&&) = delete;
    PrivateDownload(const PrivateDownload&) = delete;
    PrivateDownload& operator=(const PrivateDownload&) = delete;
    /// Removes the file unless it was installed (`rename_over`) or kept (`keep`).
    ~PrivateDownload();

    const std::filesystem::path& path() const { return path_; }

    /// Appends every byte. Fails with the system's text.
    Result<> write(std::span<const char> bytes);
    /// Ends the writing: the bytes are on the disk, and from now on nobody, this program included,
    /// can change the file while it is open (on Windows the file is reopened for reading only,
    /// shared for reading only).
    Result<> finish_writing();

    /// The file's length.
    Result<std::uint64_t> size() const;
    /// Reads at most `out.size()` bytes at `offset`; fewer only at the end of the file.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> out) const;
    /// Maps the whole file for reading.
    Result<MappedBytes> map() const;

    /// Lets whoever may read the file run it (mode 0755 on POSIX, through the open file).
    Result<> make_executable();
    /// Renames this same file to `target` (in the same file system; replaced when it exists),
    /// after checking that its name still names the open file. The move reaches the disk before
    /// this returns. From then on the file is `target` and is no longer removed (on Windows it is
    /// no longer held open either).
    Result<> rename_over(const std::filesystem::path& target);
    /// The file stays when this object goes (it still holds the file open until then).
    void keep() { kept_ = true; }

private:
    PrivateDownload(std::filesystem::path path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    std::filesystem::path path_;
    std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
    bool kept_ = false;
};

}  // namespace quorvel::platform
