#pragma once
#include <string_view>

#include "platform/file_names.hpp"

namespace quorvel::installer {

/// True when the relative name, as an archive entry, is the version marker
/// (minecraft/versioncl.txt, with either separator) on a system with `style`'s names: Windows'
/// file systems take Minecraft/VersionCL.txt for the same file, POSIX's do not.
bool names_version_marker(std::string_view relative, platform::FileNameStyle style);

}  // namespace quorvel::installer
