#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

/// Compression methods by their ZIP numbers. Any other number may be cast in
/// (`static_cast<ZipMethod>(97)`) to build an entry no reader supports; its data is stored as given.
enum class ZipMethod : std::uint16_t { stored = 0, deflate = 8, bzip2 = 12, zstd = 93 };

struct ZipEntry {
    /// Written exactly as given: "a/b.txt", "folder/", "..\\evil.txt", "C:x". A name with bytes
    /// outside ASCII gets the UTF-8 flag.
    std::string name;
    /// The uncompressed content; for a symbolic link, its target text.
    std::string data;
    ZipMethod method = ZipMethod::deflate;
    /// A full Unix st_mode (0100755 an executable file, 0120777 a symbolic link, 040755 a folder):
    /// the entry is marked as made on Unix. Without it the entry is marked as made on MS-DOS.
    std::optional<std::uint32_t> unix_mode;
};

/// Writes a ZIP file entry by entry (only one entry's data is held at a time), the central
/// directory in the same order as the entries. Not ZIP64: up to 65,535 entries and 4 GiB.
/// Throws std::runtime_error when the file cannot be written or a limit is passed.
class ZipWriter {
public:
    explicit ZipWriter(const std::filesystem::path& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const ZipEntry& entry);
    /// Writes the central directory and closes the file; the destructor does it when not called.
    void finish();

private:
    struct Written {
        ZipEntry header;  // name, method and mode; data left empty
        std::uint32_t crc = 0;
        std::uint32_t compressed_size = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
    };
    std::ofstream file_;
    std::uint64_t position_ = 0;
    std::vector<Written> written_;
    bool finished_ = false;
};

/// Writes a whole archive with `entries` in order.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

}  // namespace quorvel::test
