#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// What kind of package this launcher was installed from decides which manifest entry it reads and
// what it accepts: an AppImage is only ever replaced by an AppImage, and the desktop's package
// installer only ever gets the kind it installs.

namespace quorvel::update {

enum class PackageKind {
    app_image,          ///< the launcher runs as an AppImage and replaces that file
    deb,                ///< installed from a Debian package; a new one goes to the desktop's installer
    windows_installer,  ///< installed by the Windows installer; a new one runs passively
};

/// The manifest keys to look up, in order: the one for this kind of install
/// ("linux-x86_64-appimage", "linux-x86_64-deb", "windows-x86_64-nsis"), then `platform_key`.
std::vector<std::string> manifest_keys(std::string_view platform_key, PackageKind kind);

/// Checks a verified package's first bytes (at least 32, fewer only for a shorter file) and its
/// file name against what installing it as `kind` needs: an ELF file marked as an AppImage
/// (bytes "AI" 0x02 at offset 8), a Debian package ("!<arch>\ndebian-binary"), or a Windows
/// installer (an ".exe" program or, under the plain platform key, an ".msi" database). Fails with
/// a sentence naming what was expected.
Result<> check_package_kind(PackageKind kind, std::string_view manifest_key, std::string_view head,
                            std::string_view file_name);

}  // namespace quorvel::update
