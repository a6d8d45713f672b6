#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/error.hpp"

namespace quorvel::platform {

/// Which file an open file or a name is, for telling whether two of them are the same file.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool operator==(const FileId&) const = default;
};

/// A file opened for reading, for libraries that read through a C runtime file descriptor.
class InputFile {
public:
    /// Fails with the system's text ("No such file or directory", ...).
    static Result<InputFile> open(const std::filesystem::path& path);
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    int descriptor() const { return fd_; }
    /// Which file this is. Fails with the system's text.
    Result<FileId> id() const;
    /// Reads the next bytes into `into`: how many, 0 at the end. Fails with the system's text.
    Result<std::size_t> read(std::span<char> into);

private:
    explicit InputFile(int fd) : fd_(fd) {}
    int fd_;
};

/// Who may read a file `OutputFile::create_new` makes.
enum class Readers {
    owner,     ///< its owner alone (0600; on Windows an access list naming only the owner)
    everyone,  ///< everyone, its owner alone writing (0644, narrowed by the umask; the folder's defaults on Windows)
};

/// A file created, or emptied when it exists, for writing in pieces.
class OutputFile {
public:
    /// Fails with the system's text ("Is a directory", "No such file or directory", ...).
    static Result<OutputFile> create(const std::filesystem::path& path);
    /// A file that did not exist, with its final permissions from the moment it exists (a secret is
    /// never readable by others, not even before its first byte). Anything at `path`, a link to
    /// nothing included, is left alone and fails ("File exists"): nothing is written through a link.
    static Result<OutputFile> create_new(const std::filesystem::path& path, Readers readers);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    /// Writes every byte. Fails with the system's text.
    Result<> write(std::span<const char> bytes);
    /// Lets whoever may read the file also run it (where the system has execute permissions).
    Result<> make_executable();
    /// The file's length now. Fails with the system's text.
    Result<std::uint64_t> size() const;
    /// Empties the file; the next write goes to its start. Fails with the system's text.
    Result<> restart();
    /// Returns once the content written so far is on the disk (the file's name lasting is its
    /// folder's business). Fails with the system's text.
    Result<> write_out();
    /// Closes now, so that a failing close is seen.
    Result<> close();

private:
    friend class FileReplacement;
    explicit OutputFile(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace quorvel::platform
