/*
 * Moves files that unpacking wrote under temporary names onto their targets, or deletes those
 * temporaries. put_set_aside_in_place walks the entries in order, reopening a folder only when the
 * folder name changes, and holds the version marker's replacement back until the other files are
 * committed and made durable. remove_set_aside_files then deletes whatever is still pending. Once
 * a replacement takes over a temporary, pending is cleared so the removal pass leaves it alone.
 */
#include "installer/set_aside_files.hpp"

#include <algorithm>

#include "installer/install_location.hpp"

namespace quorvel::installer {

Result<> put_set_aside_in_place(const platform::Folder& instance, std::vector<EntryOutcome>& entries,
                                const std::vector<bool>& executable) {
    // The archive just downloaded, and the lock that keeps other launchers out while this runs.
    std::vector<platform::FileId> kept;
    // Compared by file id, so a target that is the same file as the archive or the lock under
    // another name is never overwritten.
    if (auto archive = instance.file_id(archive_name)) kept.push_back(*archive);
    if (auto lock = instance.file_id(instance_lock_name)) kept.push_back(*lock);

    std::optional<platform::FileReplacement> marker;
    std::vector<std::string> written_names;
    std::optional<platform::Folder> folder;
    std::optional<std::string> folder_name;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (!entries[index].file) continue;
        SetAside& file = *entries[index].file;
        if (folder_name != file.folder) {
            folder.reset();
            folder_name = file.folder;
            auto opened = instance.open_folder(file.folder);
            if (!opened) return std::unexpected(opened.error());
            // An open that succeeds with nothing leaves folder empty, so every entry of that
            // folder is skipped until the folder name changes.
            if (*opened) folder.emplace(std::move(**opened));
        }
        // A link put on the way since: nothing is written through it.
        if (!folder) {
            file.pending = false;
            continue;
        }
        const auto remove_temporary = [&] {
            (void)folder->remove_file(file.temporary);
            file.pending = false;
        };
        if (const auto id = folder->file_id(file.file); id && std::ranges::find(kept, *id) != kept.end()) {
            remove_temporary();
            continue;
        }
        auto put = folder->continue_file(file.temporary, file.file,
                                         file.marker ? platform::LinkAtName::replace : platform::LinkAtName::skip);
        if (!put) return std::unexpected(put.error());
        if (!*put) {
            remove_temporary();
            continue;
        }
        // From here the replacement owns the temporary: dropped, it removes it.
        file.pending = false;
        auto size = (*put)->content().size();
        if (!size) return std::unexpected(size.error());
        // Comparing sizes catches content changed between inflating and renaming.
        if (*size != file.size) return fail("El archivo " + file.name + " cambió antes de instalarse.");
        if (executable[index]) {
            if (auto made = (*put)->content().make_executable(); !made) return made;
        }
        if (file.marker) {
            marker.emplace(std::move(**put));
        } else if (auto committed = (*put)->commit(); !committed) {
            return committed;
        } else {
            written_names.push_back(file.name);
        }
    }
    // The marker is committed durably only after the other written names are made durable, so it
    // never reaches the disk before the files it stands for.
    if (!marker) return {};
    if (auto durable = instance.make_durable(written_names); !durable) return durable;
    return marker->commit_durably();
}

void remove_set_aside_files(const platform::Folder& instance, std::vector<EntryOutcome>& entries) {
    for (auto& entry : entries) {
        if (!entry.file || !entry.file->pending) continue;
        auto folder = instance.open_folder(entry.file->folder);
        if (folder && *folder) (void)(*folder)->remove_file(entry.file->temporary);
        entry.file->pending = false;
    }
}

}  // namespace quorvel::installer
