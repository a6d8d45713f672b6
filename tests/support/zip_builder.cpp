#include "support/zip_builder.hpp"

#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quorvel::test {
namespace {

constexpr std::uint16_t dos_time = 0;                          // 00:00:00
constexpr std::uint16_t dos_date = ((2024 - 1980) << 9) | (1 << 5) | 1;  // 2024-01-01
constexpr std::uint16_t utf8_flag = 1 << 11;
constexpr std::uint16_t made_on_unix = 3 << 8;
constexpr std::uint32_t dos_folder_attribute = 0x10;

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

std::string deflate_raw(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zip_builder: deflateInit2 failed");
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("zip_builder: deflate failed");
    return out;
}

std::string bzip2(const std::string& data) {
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                                 static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("zip_builder: bzip2 failed");
    out.resize(size);
    return out;
}

std::string zstd(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(size)) throw std::runtime_error("zip_builder: zstd failed");
    out.resize(size);
    return out;
}

std::string compress(const ZipEntry& entry) {
    switch (entry.method) {
        case ZipMethod::deflate: return deflate_raw(entry.data);
        case ZipMethod::bzip2: return bzip2(entry.data);
        case ZipMethod::zstd: return zstd(entry.data);
        default: return entry.data;  // stored, or an unsupported method's bytes as given
    }
}

std::uint16_t version_needed(ZipMethod method) {
    switch (method) {
        case ZipMethod::bzip2: return 46;
        case ZipMethod::zstd: return 63;
        default: return 20;
    }
}

bool has_non_ascii(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
}

std::uint32_t checked32(std::uint64_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("zip_builder: archive too large (no ZIP64)");
    return static_cast<std::uint32_t>(value);
}

// The fields that the local header and the central directory record share, from "version needed" on.
void put_common(std::string& out, const ZipEntry& header, std::uint32_t crc, std::uint32_t compressed,
                std::uint32_t size) {
    put16(out, version_needed(header.method));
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

ZipWriter::ZipWriter(const std::filesystem::path& path) : file_(path, std::ios::binary | std::ios::trunc) {
    if (!file_) throw std::runtime_error("zip_builder: cannot create " + path.string());
}

ZipWriter::~ZipWriter() {
    if (!finished_) {
        try {
            finish();
        } catch (...) {
        }
    }
}

void ZipWriter::add(const ZipEntry& entry) {
    if (written_.size() >= 0xffff) throw std::runtime_error("zip_builder: too many entries (no ZIP64)");
    const std::string compressed = compress(entry);
    Written w{.header = {.name = entry.name, .method = entry.method, .unix_mode = entry.unix_mode},
              .crc = static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))),
              .compressed_size = checked32(compressed.size()),
              .size = checked32(entry.data.size()),
              .offset = checked32(position_)};

    std::string header;
    put32(header, 0x04034b50);
    put_common(header, w.header, w.crc, w.compressed_size, w.size);
    header += entry.name;
    file_.write(header.data(), static_cast<std::streamsize>(header.size()));
    file_.write(compressed.data(), static_cast<std::streamsize>(compressed.size()));
    if (!file_) throw std::runtime_error("zip_builder: write failed");
    position_ += header.size() + compressed.size();
    written_.push_back(std::move(w));
}

void ZipWriter::finish() {
    if (finished_) return;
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
        put32(directory, w.header.unix_mode ? (*w.header.unix_mode << 16) | (folder ? dos_folder_attribute : 0)
                                            : (folder ? dos_folder_attribute : 0));
        put32(directory, w.offset);
        directory += w.header.name;
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);  // this disk
    put16(end, 0);  // disk of the central directory
    put16(end, static_cast<std::uint16_t>(written_.size()));
    put16(end, static_cast<std::uint16_t>(written_.size()));
    put32(end, checked32(directory.size()));
    put32(end, checked32(position_));
    put16(end, 0);  // comment length
    file_.write(directory.data(), static_cast<std::streamsize>(directory.size()));
    file_.write(end.data(), static_cast<std::streamsize>(end.size()));
    file_.close();
    if (!file_) throw std::runtime_error("zip_builder: write failed");
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    ZipWriter writer(path);
    for (const ZipEntry& entry : entries) writer.add(entry);
    writer.finish();
}

}  // namespace quorvel::test
