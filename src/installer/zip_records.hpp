#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::installer {

/// The records of a ZIP file as they follow each other in it, told apart by their signatures.
enum class ZipRecord { local_header, central_header, end_of_central_directory, other };

/// Which record `bytes` (at least 4 of them) begins.
ZipRecord zip_record_at(std::string_view bytes);

/// How many bytes the record that `bytes` begins takes in all, once its fixed part (whose length
/// is the first answer, for 4 or more bytes) has been read; nothing for a record not listed above.
std::optional<std::size_t> zip_record_length(std::string_view bytes);

/// The general purpose flags that change how an entry is read.
inline constexpr std::uint16_t zip_encrypted = 1 << 0;
inline constexpr std::uint16_t zip_sizes_after_data = 1 << 3;
inline constexpr std::uint16_t zip_utf8_name = 1 << 11;

/// What a local header and a central directory record both say about an entry.
struct ZipEntryFacts {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::string name;  ///< the stored bytes
    std::string extra;
};

/// A local header, whole (`zip_record_length` bytes).
ZipEntryFacts parse_local_header(std::string_view record);

struct ZipCentralFacts {
    ZipEntryFacts entry;
    std::uint16_t made_by = 0;  ///< "version made by": its high byte is the system (3: Unix)
    std::uint32_t external_attributes = 0;
    std::uint32_t local_header_offset = 0;
};
/// A central directory record, whole.
ZipCentralFacts parse_central_header(std::string_view record);

struct ZipEndFacts {
    std::uint16_t disk = 0;
    std::uint16_t directory_disk = 0;
    std::uint16_t entries_on_disk = 0;
    std::uint16_t entries = 0;
    std::uint32_t directory_size = 0;
    std::uint32_t directory_offset = 0;
};
/// An end of central directory record, whole.
ZipEndFacts parse_end_record(std::string_view record);

/// True when the extra field holds a block with this id (0x7075: a second, Unicode name;
/// 0x0001: ZIP64 sizes).
bool has_extra_block(std::string_view extra, std::uint16_t id);

}  // namespace quorvel::installer
