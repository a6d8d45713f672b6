#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/folder_access.hpp"

namespace quorvel::installer {

// The last step of unpacking while downloading: files inflated as their bytes came wait under
// temporary names beside their targets until the whole archive has been checked.

/// One file entry, written and closed under its temporary name.
struct SetAside {
    std::string name;    // the entry's name
    std::string folder;  // its folder's part of the name
    std::string file;
    std::string temporary;
    std::uint64_t size = 0;
    bool marker = false;
    bool pending = true;  // still under its temporary name
};

/// What came of one entry: a file set aside, or nothing to put in place (a folder, a skipped name).
struct EntryOutcome {
    bool done = false;
    std::optional<SetAside> file;
};

/// Renames every set-aside file of `entries` over its target, in archive order, with the rules
/// `extract_archive` writes by (a link at a name is left alone, the archive and the instance's lock
/// are never replaced), made executable where `executable` (by entry) says; the version marker comes
/// last, once the rest is on the disk. A file whose size changed since it was set aside fails.
Result<> put_set_aside_in_place(const platform::Folder& instance, std::vector<EntryOutcome>& entries,
                                const std::vector<bool>& executable);

/// Removes the temporaries of `entries` that were never put in place.
void remove_set_aside_files(const platform::Folder& instance, std::vector<EntryOutcome>& entries);

}  // namespace quorvel::installer
