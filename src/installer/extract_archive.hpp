#pragma once
#include <string>

#include "app/error.hpp"

namespace quorvel {

/// Unpacks `instance_folder` + "/act.zip" over the instance folder, every entry in archive order.
/// Entries whose names would leave the folder are skipped; fails with the ZIP reader's or the
/// system's text. Prints nothing.
Result<> extract_archive(const std::string& instance_folder);

}  // namespace quorvel
