#pragma once
#include <string>

#include "base/error.hpp"

namespace quorvel::installer {

/// Unpacks `instance_folder` + "/act.zip" over the instance folder, every entry in archive order.
/// Entries whose names would leave the folder, whose way meets a link already in the folder, or
/// that would replace the archive itself are skipped. Each file replaces its old one only once its
/// content has been read whole and checked; the version marker (minecraft/versioncl.txt) is put in
/// place last, after every other entry. Fails with the ZIP reader's or the system's text, leaving
/// the files put in place so far and the old marker. Prints nothing.
Result<> extract_archive(const std::string& instance_folder);

}  // namespace quorvel::installer
