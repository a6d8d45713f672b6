/*
 * Helpers shared by both ways of unpacking: telling folder entries from file entries, copying an
 * entry's content block by block, and keeping the last folder opened so later entries of that
 * folder reuse it.
 */
#include "installer/entry_files.hpp"

#include "server_contract/relative_names.hpp"

namespace quorvel::installer {

bool names_folder(std::string_view name) { return !name.empty() && server_contract::is_name_separator(name.back()); }

Result<std::uint64_t> copy_content(ZipReader& reader, std::span<const char> first, platform::OutputFile& file) {
    if (auto written = file.write(first); !written) return std::unexpected(written.error());
    std::uint64_t copied = first.size();
    for (;;) {
        auto piece = reader.read_block();
        if (!piece) return std::unexpected(piece.error());
        // An empty block ends the entry; the count includes the first piece.
        if (!*piece) return copied;
        if (auto written = file.write(**piece); !written) return std::unexpected(written.error());
        copied += (*piece)->size();
    }
}

Result<const platform::Folder*> FileFolders::get(std::string_view name) {
    if (last_ && name == last_name_) return &*last_;
    // Cleared first, so a failed or link-blocked lookup leaves no folder paired with the old name.
    last_.reset();
    auto made = instance_.make_folders(name);
    if (!made) return std::unexpected(made.error());
    if (!*made) return nullptr;
    last_.emplace(std::move(**made));
    last_name_ = name;
    return &*last_;
}

}  // namespace quorvel::installer
