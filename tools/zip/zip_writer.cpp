/*
 * Builds a ZIP file without ZIP64. Each add compresses one entry, writes its local header and data
 * at once, and keeps only its name, method, mode, CRC, sizes and offset. finish then writes the
 * central directory from those records, in the same order, followed by the end record. Both header
 * kinds share their middle fields through put_common, with a fixed time and date and no extra
 * fields. add must not follow finish, and create is the only way to get a Writer.
 */
#include "zip/zip_writer.hpp"

#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <limits>

namespace quorvel::zip {
namespace {

constexpr std::uint16_t dos_time = 0;                                    // 00:00:00
constexpr std::uint16_t dos_date = ((2024 - 1980) << 9) | (1 << 5) | 1;  // 2024-01-01
constexpr std::uint16_t utf8_flag = 1 << 11;
constexpr std::uint16_t made_on_unix = 3 << 8;
constexpr std::uint32_t dos_folder_attribute = 0x10;

// Little-endian, as ZIP needs: put16(0x1234) writes 0x34 then 0x12.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

Result<std::string> deflate_raw(const std::string& data) {
    z_stream z{};
    // A window of -15 makes zlib write raw deflate with no zlib header or checksum, the form ZIP
    // stores.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail("deflate could not start");
    // Sized by deflateBound, so Z_FINISH completes in one call; any other result counts as a
    // failure.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return fail("deflate failed");
    return out;
}

Result<std::string> bzip2(const std::string& data) {
    // Room for the input plus 1% and 600 bytes, bzip2's bound for one-shot compression; 9 selects
    // 900 KB blocks, and the zeros mean quiet output and the default work factor.
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()),
                                 9, 0, 0) != BZ_OK)
        return fail("bzip2 compression failed");
    out.resize(size);
    return out;
}

Result<std::string> zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    // Level 3 is zstd's default.
    const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(size)) return fail(std::string("zstd compression failed: ") + ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

Result<std::string> compress(const Entry& entry) {
    switch (entry.method) {
        case Method::deflate: return deflate_raw(entry.data);
        case Method::bzip2: return bzip2(entry.data);
        case Method::zstd: return zstd(entry.data);
        default: return entry.data;  // stored, or an unsupported method's bytes as given
    }
}

std::uint16_t version_needed(Method method) {
    switch (method) {
        case Method::bzip2: return 46;
        case Method::zstd: return 63;
        default: return 20;
    }
}

bool has_non_ascii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
}

bool fits32(std::uint64_t value) { return value <= std::numeric_limits<std::uint32_t>::max(); }

// The fields that the local header and the central directory record share, from "version needed" on.
void put_common(std::string& out, const Entry& header, std::uint32_t crc, std::uint32_t compressed,
                std::uint32_t size) {
    put16(out, version_needed(header.method));
    // The UTF-8 flag is set only when the name has a byte above 0x7f; a plain ASCII name leaves
    // the flags at zero.
    put16(out, has_non_ascii(header.name) ? utf8_flag : 0);
    put16(out, static_cast<std::uint16_t>(header.method));
    put16(out, dos_time);
    put16(out, dos_date);
    put32(out, crc);
    put32(out, compressed);
    put32(out, size);
    put16(out, static_cast<std::uint16_t>(header.name.size()));
    put16(out, 0);  // extra field length
}

}  // namespace

Result<Writer> Writer::create(const std::filesystem::path& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return fail("cannot create " + path.string());
    return Writer(std::move(file), path);
}

Result<> Writer::add(const Entry& entry) {
    if (finished_) return fail("the archive " + path_.string() + " is already finished");
    // The end record counts entries in 16 bits, so 65,535 entries is the most allowed.
    if (written_.size() >= 0xffff) return fail(path_.string() + ": more than 65,535 entries");
    if (entry.name.size() > 0xffff) return fail("the name of an entry is too long: " + entry.name.substr(0, 80));
    auto compressed = compress(entry);
    if (!compressed) return fail(entry.name + ": " + compressed.error().text);
    // position_ is checked because it becomes this entry's 32-bit offset.
    if (!fits32(compressed->size()) || !fits32(entry.data.size()) || !fits32(position_))
        return fail(path_.string() + ": larger than 4 GiB");
    // The CRC covers the uncompressed data; the kept header leaves out the data, so only sizes
    // stay in memory.
    Written w{.header = {.name = entry.name, .data = {}, .method = entry.method, .unix_mode = entry.unix_mode},
              .crc = static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))),
              .compressed_size = static_cast<std::uint32_t>(compressed->size()),
              .size = static_cast<std::uint32_t>(entry.data.size()),
              .offset = static_cast<std::uint32_t>(position_)};

    std::string header;
    put32(header, 0x04034b50);
    put_common(header, w.header, w.crc, w.compressed_size, w.size);
    header += entry.name;
    file_.write(header.data(), static_cast<std::streamsize>(header.size()));
    file_.write(compressed->data(), static_cast<std::streamsize>(compressed->size()));
    if (!file_) return fail("cannot write " + path_.string());
    // Example: an entry named a.txt adds a 35-byte header, 30 fixed bytes plus the name, then its
    // compressed bytes.
    position_ += header.size() + compressed->size();
    written_.push_back(std::move(w));
    return {};
}

Result<> Writer::finish() {
    if (finished_) return {};
    // Set before writing, so any later add fails and a second finish returns at once.
    finished_ = true;
    std::string directory;
    for (const Written& w : written_) {
        const bool folder = !w.header.name.empty() && (w.header.name.back() == '/' || w.header.name.back() == '\\');
        put32(directory, 0x02014b50);
        put16(directory, static_cast<std::uint16_t>((w.header.unix_mode ? made_on_unix : 0) | 30));
        put_common(directory, w.header, w.crc, w.compressed_size, w.size);
        put16(directory, 0);  // comment length
        put16(directory, 0);  // disk number
        put16(directory, 0);  // internal attributes
        // A Unix mode goes in the high 16 bits of the external attributes: for folder/ with
        // 040755, the value is 040755 << 16 with 0x10 in the low byte.
        put32(directory, w.header.unix_mode ? (*w.header.unix_mode << 16) | (folder ? dos_folder_attribute : 0)
                                            : (folder ? dos_folder_attribute : 0));
        put32(directory, w.offset);
        directory += w.header.name;
    }
    if (!fits32(directory.size()) || !fits32(position_)) return fail(path_.string() + ": larger than 4 GiB");
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);  // this disk
    put16(end, 0);  // disk of the central directory
    put16(end, static_cast<std::uint16_t>(written_.size()));
    put16(end, static_cast<std::uint16_t>(written_.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    // The central directory starts where the last entry ended, so position_ is its offset.
    put32(end, static_cast<std::uint32_t>(position_));
    put16(end, 0);  // comment length
    file_.write(directory.data(), static_cast<std::streamsize>(directory.size()));
    file_.write(end.data(), static_cast<std::streamsize>(end.size()));
    file_.close();
    // Checked after close, which flushes, so a failed final write is caught as well.
    if (!file_) return fail("cannot write " + path_.string());
    return {};
}

// Stops at the first failing entry, which leaves the file unfinished.
Result<> write(const std::filesystem::path& path, const std::vector<Entry>& entries) {
    auto writer = Writer::create(path);
    if (!writer) return std::unexpected(writer.error());
    for (const Entry& entry : entries)
        if (auto added = writer->add(entry); !added) return added;
    return writer->finish();
}

}  // namespace quorvel::zip
