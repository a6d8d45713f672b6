#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "installer/zip_reader.hpp"
#include "platform/folder_access.hpp"

// What unpacking an entry takes, whether the archive is read from act.zip or as it downloads.

namespace quorvel::installer {

/// A name ending in a separator is a folder entry; any other entry is a file entry.
bool names_folder(std::string_view name);

/// Copies the entry's content from the reader into `file` piece by piece; the first piece has been
/// read already (reading it is what shows an entry that cannot be opened). Gives the bytes copied.
Result<std::uint64_t> copy_content(ZipReader& reader, std::span<const char> first, platform::OutputFile& file);

/// The folders of an instance that entries go to, made when missing; the folder of the last one
/// asked for stays open, since the entries of one folder usually come together.
class FileFolders {
public:
    explicit FileFolders(const platform::Folder& instance) : instance_(instance) {}

    /// The folder `name` names inside the instance, made when missing; nothing when its way meets
    /// a link.
    Result<const platform::Folder*> get(std::string_view name);

private:
    const platform::Folder& instance_;
    std::optional<platform::Folder> last_;
    std::string last_name_;
};

}  // namespace quorvel::installer
