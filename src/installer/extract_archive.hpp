#pragma once
#include <string>

#include "base/error.hpp"
#include "platform/file_names.hpp"

namespace quorvel::installer {

/// Unpacks `instance_folder` + "/act.zip" over the instance folder, every entry in archive order.
/// Entries whose names would leave the folder, whose way meets a link already in the folder, or
/// that would replace the archive itself or the instance's lock file are skipped. Each file
/// replaces its old one only once its content has been read whole and checked; the version marker
/// (minecraft/versioncl.txt, matched as `names` match names) is put in place last, after every
/// other entry, and replaces a link left in its place. With Windows' names, an entry Windows could
/// not open or remove (nul.txt, a name ending in ".") fails the extraction, naming it. Fails with
/// the ZIP reader's or the system's text, leaving the files put in place so far and the old
/// marker. Prints nothing.
Result<> extract_archive(const std::string& instance_folder,
                         platform::FileNameStyle names = platform::system_file_name_style());

}  // namespace quorvel::installer
