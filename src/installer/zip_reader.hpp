#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/error.hpp"
#include "platform/file_streams.hpp"

struct archive;

namespace quorvel::installer {

/// One entry's header as the archive stores it.
struct ZipEntryHeader {
    /// The stored name, UTF-8 when the archive flags it so; checked by nobody yet.
    std::string name;
    /// A Unix symbolic link: `link_target` holds its stored target text and its data reads empty.
    bool symbolic_link = false;
    std::string link_target;
    /// A regular file whose stored Unix mode has an execute bit.
    bool executable = false;
};

/// Reads a ZIP file through its central directory, one entry at a time and each entry's content
/// in pieces, without holding an entry in memory. Failures carry the ZIP reader's text; anything
/// the reader only warns about (a CRC mismatch, a name it cannot convert) is a failure too.
class ZipReader {
public:
    /// Fails with the system's text when the file cannot be opened, and with the reader's text
    /// when it is not a ZIP file (empty, damaged, something else).
    static Result<ZipReader> open(const std::filesystem::path& path);
    /// Gives the next bytes of a stream, or an empty piece at its end; a piece stays valid until
    /// the next call.
    using ByteSource = std::function<std::span<const char>()>;
    /// Reads entries from their local headers as the bytes come, without a central directory: what
    /// one entry's local header and data, fed alone, hold. Names are read as `open`'s reader reads
    /// them; a stored Unix mode is not known there, so `symbolic_link` and `executable` stay false.
    static Result<ZipReader> open_stream(ByteSource source);
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) = delete;
    ~ZipReader();

    /// The next entry's header, or nothing after the last entry.
    Result<std::optional<ZipEntryHeader>> next();
    /// The archive file being read (`open`'s reader only).
    const platform::InputFile& file() const { return *file_; }

    /// The current entry's next piece of content, or nothing at its end. The piece stays valid
    /// until the next call. An encrypted entry or an unknown method fails on the first call.
    Result<std::optional<std::span<const char>>> read_block();

private:
    ZipReader(std::optional<platform::InputFile> file, std::unique_ptr<ByteSource> source, archive* reader);
    std::unexpected<Error> reader_error() const;

    std::optional<platform::InputFile> file_;  // outlives reader_, which reads through its descriptor
    std::unique_ptr<ByteSource> source_;       // the same for a stream; its address is the reader's
    struct Free {
        void operator()(archive* reader) const;
    };
    std::unique_ptr<archive, Free> reader_;
};

}  // namespace quorvel::installer
