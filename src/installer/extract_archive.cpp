#include "installer/extract_archive.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "installer/entry_files.hpp"
#include "installer/install_location.hpp"
#include "installer/version_marker_entry.hpp"
#include "installer/zip_reader.hpp"
#include "platform/folder_access.hpp"
#include "platform/paths.hpp"
#include "server_contract/containment_rule.hpp"
#include "server_contract/relative_names.hpp"
#include "server_contract/windows_names.hpp"

namespace quorvel::installer {
namespace {

using server_contract::leaves_folder;
using server_contract::split_folder_and_file;
using server_contract::windows_refuses_name;

Result<> create_folders(std::filesystem::path folder) {
    // "a/b/" would name an empty last element; the folder is "a/b".
    while (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(error.message());
    return {};
}

// The entry's file, complete and checked, under a temporary name beside its target; nothing when
// its way meets a link or it would replace one of the `kept` files (it is skipped).
Result<std::optional<platform::FileReplacement>> write_file_entry(ZipReader& reader, const ZipEntryHeader& header,
                                                                  std::optional<std::span<const char>> first,
                                                                  FileFolders& folders,
                                                                  const std::vector<platform::FileId>& kept,
                                                                  platform::LinkAtName at_link) {
    const auto [folder_name, file_name] = split_folder_and_file(header.name);
    // Archives need not list folders: a file's folder is made for it, so a fresh machine installs.
    auto folder = folders.get(folder_name);
    if (!folder) return std::unexpected(folder.error());
    if (!*folder) return std::nullopt;
    if (const auto id = (*folder)->file_id(file_name); id && std::ranges::find(kept, *id) != kept.end())
        return std::nullopt;
    auto replacement = (*folder)->replace_file(file_name, at_link);
    if (!replacement || !*replacement) return replacement;

    auto& file = (*replacement)->content();
    // Links are never made from an archive: the file holds the target text the link would have had.
    if (header.symbolic_link) {
        if (auto written = file.write(header.link_target); !written) return std::unexpected(written.error());
    } else if (first) {
        if (auto copied = copy_content(reader, *first, file); !copied) return std::unexpected(copied.error());
    }
    if (header.executable) {
        if (auto made = file.make_executable(); !made) return std::unexpected(made.error());
    }
    return replacement;
}

}  // namespace

Result<> extract_archive(const std::string& instance_folder, platform::FileNameStyle names) {
    auto reader = ZipReader::open(platform::native_path(archive_file(instance_folder)));
    if (!reader) return std::unexpected(reader.error());
    const auto archive = reader->file().id();
    if (!archive) return std::unexpected(archive.error());
    if (auto made = create_folders(platform::native_path(instance_folder)); !made) return made;
    auto instance = platform::Folder::open(platform::native_path(instance_folder));
    if (!instance) return std::unexpected(instance.error());
    // The archive being read, and the lock that keeps other launchers out while this runs.
    std::vector<platform::FileId> kept{*archive};
    if (auto lock = instance->file_id(instance_lock_name)) kept.push_back(*lock);

    // The version marker says the install is complete, so it is put in place last, once every other
    // entry is: an install that stops half way keeps the marker it had (or none), and the next
    // run installs again.
    std::optional<platform::FileReplacement> marker;
    FileFolders folders(*instance);
    // What this install put in place: these, and nothing else of the disk, must last before the marker.
    std::vector<std::string> written_names;

    // Entries come in the archive's physical order, which for ordinary archives is the central
    // directory's; a later entry of the same name replaces an earlier one.
    for (;;) {
        auto header = reader->next();
        if (!header) return std::unexpected(header.error());
        if (!*header) break;
        auto first = reader->read_block();
        if (!first) return std::unexpected(first.error());

        const std::string& name = (*header)->name;
        if (leaves_folder(name)) continue;
        // Such a file could be neither opened nor removed afterwards: the install cannot be whole.
        if (names == platform::FileNameStyle::windows && windows_refuses_name(name))
            return fail("El archivo trae una entrada cuyo nombre Windows no puede abrir ni borrar: " + name);
        if (names_folder(name)) {
            if (auto made = instance->make_folders(name); !made) return std::unexpected(made.error());
            continue;
        }
        // A marker left as a link would never be replaced, and every run would install again.
        const bool is_marker = names_version_marker(name, names);
        auto written = write_file_entry(*reader, **header, *first, folders, kept,
                                        is_marker ? platform::LinkAtName::replace : platform::LinkAtName::skip);
        if (!written) return std::unexpected(written.error());
        if (!*written) continue;
        if (is_marker) {
            marker.emplace(std::move(**written));
        } else if (auto committed = (*written)->commit(); !committed) {
            return committed;
        } else {
            written_names.push_back(name);
        }
    }
    if (!marker) return {};
    if (auto durable = instance->make_durable(written_names); !durable) return durable;
    return marker->commit_durably();
    return {};
}

}  // namespace quorvel::installer
