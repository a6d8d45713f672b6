#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"

// What a launcher package says about itself: its kind (which decides the manifest keys it may be
// offered under) and, where the format records one, its version. Signing checks both, so a
// package is never offered as another version or to a launcher that cannot install it.

namespace quorvel::site {

enum class PackageKind {
    deb,              ///< a Debian package ("!<arch>\ndebian-binary")
    app_image,        ///< an ELF file marked as an AppImage ("AI" 0x02 at offset 8)
    nsis_installer,   ///< a Windows program carrying an NSIS installer's data
    windows_program,  ///< any other Windows program (PE)
    msi,              ///< a Windows Installer database
    other,
};

struct PackageFacts {
    PackageKind kind = PackageKind::other;
    std::optional<std::string> version;  // as the package records it, when it does
    std::string architecture;            // a .deb's Architecture field
    std::string unread;                  // why the version could not be read, when it could not
};

/// Reads the kind from the first bytes and the version from a .deb's control file (inside
/// control.tar.gz, .xz or .zst) or a Windows program's version resource (ProductVersion, else its
/// fixed product version). Fails when a .deb or a Windows program is damaged.
Result<PackageFacts> read_package_facts(const std::filesystem::path& package);

/// The kinds a launcher accepts under `platform` (a manifest key): "an AppImage or a .deb".
std::string kinds_for(const std::string& platform);
/// Whether a launcher reading `platform` installs a package of `kind`.
bool kind_fits(PackageKind kind, const std::string& platform);
std::string kind_name(PackageKind kind);

/// The semantic version a package's recorded version stands for: a .deb's without its epoch and
/// revision ("1:1.5.0-2" gives "1.5.0", "~" read as "-"); a Windows version without a fourth part
/// of 0 ("1.5.0.0" gives "1.5.0").
std::string as_semantic(PackageKind kind, const std::string& recorded);

}  // namespace quorvel::site
