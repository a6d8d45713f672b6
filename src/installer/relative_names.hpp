#pragma once
#include <string_view>
#include <utility>

#include "platform/file_names.hpp"

namespace quorvel::installer {

// Names relative to the instance folder, from an archive or the clean-up list: "/" and "\" are
// both separators in them, whatever the system.

bool is_name_separator(char c);

/// The folder part and the last name of a relative path: "a\b/c.txt" gives "a\b/" and "c.txt",
/// "a/" gives "a/" and "".
std::pair<std::string_view, std::string_view> split_folder_and_file(std::string_view relative);

/// True when the relative name, as an archive entry, is the version marker
/// (minecraft/versioncl.txt, with either separator) on a system with `style`'s names: Windows'
/// file systems take Minecraft/VersionCL.txt for the same file, POSIX's do not.
bool names_version_marker(std::string_view relative, platform::FileNameStyle style);

}  // namespace quorvel::installer
