#include "installer/zip_reader.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "platform/utf8_locale.hpp"

namespace quorvel::installer {
namespace {

// Large enough that stored entries and the central directory come in few reads.
constexpr std::size_t read_size = 1 << 20;

// A name or link target as UTF-8. The reader makes its UTF-8 form by way of the current code page:
// on Windows that holds few letters (no CJK, nothing beyond the BMP), and such a name comes back
// as nothing, while the wide form, kept as UTF-16 there, has it whole. A lone surrogate (or
// anything past U+10FFFF) becomes U+FFFD.
std::optional<std::string> utf8_form(const char* utf8, const wchar_t* wide) {
    if (utf8) return std::string(utf8);
    if (!wide) return std::nullopt;
    std::string text;
    for (; *wide; ++wide) {
        auto code_point = static_cast<char32_t>(*wide);
        if (sizeof(wchar_t) == 2 && code_point >= 0xD800 && code_point <= 0xDBFF && wide[1] >= 0xDC00 &&
            wide[1] <= 0xDFFF) {
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (static_cast<char32_t>(wide[1]) - 0xDC00);
            ++wide;
        } else if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
            code_point = 0xFFFD;
        }
        utf8::append(text, code_point);
    }
    return text;
}

la_ssize_t read_source(archive*, void* source, const void** buffer) {
    const auto piece = (*static_cast<ZipReader::ByteSource*>(source))();
    *buffer = piece.data();
    return static_cast<la_ssize_t>(piece.size());
}

}  // namespace

void ZipReader::Free::operator()(archive* reader) const { archive_read_free(reader); }

ZipReader::ZipReader(std::optional<platform::InputFile> file, std::unique_ptr<ByteSource> source, archive* reader)
    : file_(std::move(file)), source_(std::move(source)), reader_(reader) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

std::unexpected<Error> ZipReader::reader_error() const {
    const char* text = archive_error_string(reader_.get());
    return fail(text ? text : "Error desconocido del lector ZIP");
}

// Names flagged UTF-8 are converted to the locale's character set: under a non-UTF-8 locale
// they would come back missing, so every call that converts runs under a UTF-8 one.
Result<ZipReader> ZipReader::open(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(file.error());
    platform::ScopedUtf8Locale utf8;
    ZipReader opened(std::move(*file), nullptr, archive_read_new());
    if (!opened.reader_) return fail("Sin memoria para el lector ZIP");
    // The seekable reader follows the central directory, so it reads what ordinary ZIP tools read.
    archive_read_support_format_zip_seekable(opened.reader_.get());
    if (archive_read_open_fd(opened.reader_.get(), opened.file_->descriptor(), read_size) != ARCHIVE_OK)
        return opened.reader_error();
    return opened;
}

Result<ZipReader> ZipReader::open_stream(ByteSource source) {
    platform::ScopedUtf8Locale utf8;
    ZipReader opened(std::nullopt, std::make_unique<ByteSource>(std::move(source)), archive_read_new());
    if (!opened.reader_) return fail("Sin memoria para el lector ZIP");
    archive_read_support_format_zip_streamable(opened.reader_.get());
    if (archive_read_open(opened.reader_.get(), opened.source_.get(), nullptr, read_source, nullptr) != ARCHIVE_OK)
        return opened.reader_error();
    return opened;
}

Result<std::optional<ZipEntryHeader>> ZipReader::next() {
    platform::ScopedUtf8Locale utf8;
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader_.get(), &entry);
    if (status == ARCHIVE_EOF) return std::nullopt;
    if (status != ARCHIVE_OK) return reader_error();
    // The UTF-8 form: on Windows the reader keeps names as UTF-16 and the C runtime's locale
    // cannot be UTF-8, so the narrow form would turn letters past U+00FF into '?'.
    auto name = utf8_form(archive_entry_pathname_utf8(entry), archive_entry_pathname_w(entry));
    if (!name) return fail("Entrada ZIP sin nombre legible");

    ZipEntryHeader header;
    header.name = std::move(*name);
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
        header.symbolic_link = true;
        header.link_target =
            utf8_form(archive_entry_symlink_utf8(entry), archive_entry_symlink_w(entry)).value_or(std::string());
    }
    header.executable = type == AE_IFREG && (archive_entry_perm(entry) & 0111) != 0;
    return header;
}

Result<std::optional<std::span<const char>>> ZipReader::read_block() {
    const void* data = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    // A CRC mismatch is only a warning to the reader, on the entry's last piece.
    const int status = archive_read_data_block(reader_.get(), &data, &size, &offset);
    if (status == ARCHIVE_EOF) return std::nullopt;
    if (status != ARCHIVE_OK) return reader_error();
    return std::span<const char>(static_cast<const char*>(data), size);
}

}  // namespace quorvel::installer
