#include "installer/zip_reader.hpp"

#include <archive.h>
#include <archive_entry.h>

#include "platform/utf8_locale.hpp"

namespace quorvel::installer {
namespace {

// Large enough that stored entries and the central directory come in few reads.
constexpr std::size_t read_size = 1 << 20;

}  // namespace

void ZipReader::Free::operator()(archive* reader) const { archive_read_free(reader); }

ZipReader::ZipReader(platform::InputFile file, archive* reader) : file_(std::move(file)), reader_(reader) {}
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
    ZipReader opened(std::move(*file), archive_read_new());
    if (!opened.reader_) return fail("Sin memoria para el lector ZIP");
    // The seekable reader follows the central directory, so it reads what ordinary ZIP tools read.
    archive_read_support_format_zip_seekable(opened.reader_.get());
    if (archive_read_open_fd(opened.reader_.get(), opened.file_.descriptor(), read_size) != ARCHIVE_OK)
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
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) return fail("Entrada ZIP sin nombre legible");

    ZipEntryHeader header;
    header.name = name;
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
        header.symbolic_link = true;
        const char* target = archive_entry_symlink_utf8(entry);
        header.link_target = target ? target : "";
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
