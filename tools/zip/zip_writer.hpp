#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

// A small ZIP writer: stored, deflate, bzip2 and zstd entries (the packaged libarchive writes only
// the first two). Output depends only on the entries: fixed times, entries in the order given.

namespace quorvel::zip {

/// Compression methods by their ZIP numbers. Any other number may be cast in
/// (`static_cast<Method>(97)`) to build an entry no reader supports; its data is stored as given.
enum class Method : std::uint16_t { stored = 0, deflate = 8, bzip2 = 12, zstd = 93 };

struct Entry {
    /// Written exactly as given: "a/b.txt", "folder/", "..\\evil.txt", "C:x". A name with bytes
    /// outside ASCII gets the UTF-8 flag.
    std::string name;
    /// The uncompressed content; for a symbolic link, its target text.
    std::string data;
    Method method = Method::deflate;
    /// A full Unix st_mode (0100755 an executable file, 0120777 a symbolic link, 040755 a folder):
    /// the entry is marked as made on Unix. Without it the entry is marked as made on MS-DOS.
    std::optional<std::uint32_t> unix_mode;
};

/// Writes a ZIP file entry by entry (only one entry's data is held at a time), the central
/// directory in the same order as the entries. Not ZIP64: up to 65,535 entries and 4 GiB.
class Writer {
public:
    static Result<Writer> create(const std::filesystem::path& path);

    Result<> add(const Entry& entry);
    /// Writes the central directory and closes the file.
    Result<> finish();

private:
    Writer(std::ofstream file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path)) {}

    struct Written {
        Entry header;  // name, method and mode; data left empty
        std::uint32_t crc = 0;
        std::uint32_t compressed_size = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
    };
    std::ofstream file_;
    std::filesystem::path path_;
    std::uint64_t position_ = 0;
    std::vector<Written> written_;
    bool finished_ = false;
};

/// Writes a whole archive with `entries` in order.
Result<> write(const std::filesystem::path& path, const std::vector<Entry>& entries);

}  // namespace quorvel::zip
