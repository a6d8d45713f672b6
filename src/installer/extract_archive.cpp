#include "installer/extract_archive.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "installer/install_location.hpp"
#include "installer/zip_reader.hpp"
#include "platform/file_streams.hpp"
#include "platform/paths.hpp"

namespace quorvel {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A name ending in a separator is a folder entry; any other entry is a file entry.
bool names_folder(std::string_view name) { return !name.empty() && is_separator(name.back()); }

Result<> create_folders(std::filesystem::path folder) {
    // "a/b/" would name an empty last element; the folder is "a/b".
    while (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(error.message());
    return {};
}

// Content goes from the reader to the file piece by piece; the first piece has been read already
// (reading it is what shows an entry that cannot be opened).
Result<> copy_content(ZipReader& reader, std::span<const char> first, platform::OutputFile& file) {
    if (auto written = file.write(first); !written) return written;
    for (;;) {
        auto piece = reader.read_block();
        if (!piece) return std::unexpected(piece.error());
        if (!*piece) return {};
        if (auto written = file.write(**piece); !written) return written;
    }
}

Result<> write_file_entry(ZipReader& reader, const ZipEntryHeader& header,
                          std::optional<std::span<const char>> first, const std::filesystem::path& target) {
    // Archives need not list folders: a file's folder is made for it, so a fresh machine installs.
    if (auto made = create_folders(target.parent_path()); !made) return made;
    auto file = platform::OutputFile::create(target);
    if (!file) return std::unexpected(file.error());
    // Links are never made from an archive: the file holds the target text the link would have had.
    if (header.symbolic_link) {
        if (auto written = file->write(header.link_target); !written) return written;
    } else if (first) {
        if (auto copied = copy_content(reader, *first, *file); !copied) return copied;
    }
    if (header.executable) {
        if (auto made = file->make_executable(); !made) return made;
    }
    return file->close();
}

}  // namespace

Result<> extract_archive(const std::string& instance_folder) {
    auto reader = ZipReader::open(platform::native_path(archive_file(instance_folder)));
    if (!reader) return std::unexpected(reader.error());
    if (auto made = create_folders(platform::native_path(instance_folder)); !made) return made;

    // Entries come in the archive's physical order, which for ordinary archives is the central
    // directory's; a later entry of the same name overwrites an earlier one.
    for (;;) {
        auto header = reader->next();
        if (!header) return std::unexpected(header.error());
        if (!*header) return {};
        auto first = reader->read_block();
        if (!first) return std::unexpected(first.error());

        const std::string& name = (*header)->name;
        if (leaves_folder(name)) continue;
        const auto target = platform::native_path(instance_folder + "/" + name);
        if (names_folder(name)) {
            if (auto made = create_folders(target); !made) return made;
            continue;
        }
        if (auto written = write_file_entry(*reader, **header, *first, target); !written) return written;
    }
}

}  // namespace quorvel
