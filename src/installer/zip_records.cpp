/*
 * Reads ZIP records straight from little-endian bytes. `zip_record_at` tells the record kind from
 * its four-byte signature, and `zip_record_length` tells how many bytes the whole record spans, so
 * a caller fed bytes piece by piece can wait until that many are in. The parse functions read
 * fields at fixed offsets without checking the length, so each record passed to them must be at
 * least as long as `zip_record_length` gives for it. `has_extra_block` looks for one block id in
 * an extra field.
 */
#include "installer/zip_records.hpp"

namespace quorvel::installer {
namespace {

// Byte sizes of the fixed parts of the local header, the central directory header and the
// end-of-central-directory record, before their variable-length names, extras and comments.
constexpr std::size_t local_fixed = 30;
constexpr std::size_t central_fixed = 46;
constexpr std::size_t end_fixed = 22;

// Low byte first: the bytes 0x34 0x12 give 0x1234.
std::uint16_t u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t u32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(u16(bytes, at)) | (static_cast<std::uint32_t>(u16(bytes, at + 2)) << 16);
}

}  // namespace

ZipRecord zip_record_at(std::string_view bytes) {
    // Fewer than four bytes gives `other`, and so no length from `zip_record_length`, even when
    // those bytes begin a header; the caller has to gather at least four first.
    if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') return ZipRecord::other;
    if (bytes[2] == 3 && bytes[3] == 4) return ZipRecord::local_header;
    if (bytes[2] == 1 && bytes[3] == 2) return ZipRecord::central_header;
    if (bytes[2] == 5 && bytes[3] == 6) return ZipRecord::end_of_central_directory;
    return ZipRecord::other;
}

std::optional<std::size_t> zip_record_length(std::string_view bytes) {
    switch (zip_record_at(bytes)) {
        case ZipRecord::local_header:
            // While the fixed part is still incomplete, the lengths stored in it are unknown, so
            // the answer is only the fixed size; calling again with 30 or more bytes gives the
            // full length.
            if (bytes.size() < local_fixed) return local_fixed;
            // The name length is at offset 26 and the extra length at 28: a 12-byte name with a
            // 4-byte extra gives 46. The entry's data that follows is not counted.
            return local_fixed + u16(bytes, 26) + u16(bytes, 28);
        case ZipRecord::central_header:
            if (bytes.size() < central_fixed) return central_fixed;
            // Name, extra and comment lengths sit at offsets 28, 30 and 32.
            return central_fixed + u16(bytes, 28) + u16(bytes, 30) + u16(bytes, 32);
        case ZipRecord::end_of_central_directory:
            if (bytes.size() < end_fixed) return end_fixed;
            // The comment length sits at offset 20.
            return end_fixed + u16(bytes, 20);
        case ZipRecord::other: break;
    }
    return std::nullopt;
}

ZipEntryFacts parse_local_header(std::string_view record) {
    const std::size_t name_length = u16(record, 26);
    return {.flags = u16(record, 6),
            .method = u16(record, 8),
            .crc = u32(record, 14),
            .compressed_size = u32(record, 18),
            .size = u32(record, 22),
            .name = std::string(record.substr(local_fixed, name_length)),
            .extra = std::string(record.substr(local_fixed + name_length, u16(record, 28)))};
}

ZipCentralFacts parse_central_header(std::string_view record) {
    const std::size_t name_length = u16(record, 28);
    // Central header fields sit two bytes further along than the local header's, because the "made
    // by" version at offset 4 comes first.
    return {.entry = {.flags = u16(record, 8),
                      .method = u16(record, 10),
                      .crc = u32(record, 16),
                      .compressed_size = u32(record, 20),
                      .size = u32(record, 24),
                      .name = std::string(record.substr(central_fixed, name_length)),
                      .extra = std::string(record.substr(central_fixed + name_length, u16(record, 30)))},
            .made_by = u16(record, 4),
            .external_attributes = u32(record, 38),
            .local_header_offset = u32(record, 42)};
}

ZipEndFacts parse_end_record(std::string_view record) {
    return {.disk = u16(record, 4),
            .directory_disk = u16(record, 6),
            .entries_on_disk = u16(record, 8),
            .entries = u16(record, 10),
            .directory_size = u32(record, 12),
            .directory_offset = u32(record, 16)};
}

bool has_extra_block(std::string_view extra, std::uint16_t id) {
    // Each block is a two-byte id and a two-byte size followed by that many bytes. The walk ends
    // once fewer than four bytes remain, so a size that runs past the end stops it without a read
    // past the end.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        if (u16(extra, at) == id) return true;
        at += 4 + u16(extra, at + 2);
    }
    return false;
}

}  // namespace quorvel::installer
