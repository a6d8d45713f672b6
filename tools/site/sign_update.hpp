#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "secret_key.hpp"
#include "update/minisign.hpp"

// `quorvel-site sign-update`: the package's minisign signature and its entry in the launcher's
// update manifest (launcher/update.json).

namespace quorvel::site {

/// A prehashed signature of `file`, as `minisign -S` makes it, with `trusted_comment`.
Result<update::Signature> sign_file(const SecretKey& key, const std::filesystem::path& file,
                                    const std::string& trusted_comment);

/// The manifest keys a launcher looks its package up under: an AppImage, a Debian-package install
/// or any other Linux launcher; an installed or any other Windows launcher.
inline constexpr std::array<std::string_view, 5> update_platforms{
    "linux-x86_64", "linux-x86_64-appimage", "linux-x86_64-deb", "windows-x86_64", "windows-x86_64-nsis"};

/// The signature's trusted comment, tab-separated:
/// "timestamp:<unix seconds>\tfile:<file name>\tversion:<version>\tplatform:<manifest key>". The
/// launcher installs a package only when `version` is the version offered and `platform` the key
/// its entry was read under, so a signed package cannot be offered as another version or platform.
std::string trusted_comment(std::int64_t timestamp, const std::string& file_name, const std::string& version,
                            const std::string& platform);

struct UpdateEntry {
    std::string version;  // semantic version: the launcher offers it when it is newer than its own
    std::string notes;
    std::string pub_date;   // RFC 3339
    std::string platform;   // one of `update_platforms`
    std::string url;        // https address of the package
    std::string signature;  // the signature file's whole text
};

/// Writes `entry` into the manifest: a manifest for the same version keeps its other platforms;
/// any other manifest is replaced. Fails for a version that is not semantic, a date that is not
/// RFC 3339, a platform not in `update_platforms` (naming those), or an address that is not https.
Result<> write_manifest(const std::filesystem::path& manifest, const UpdateEntry& entry);

struct SignOptions {
    std::filesystem::path package;
    std::string version;  // empty: the version the package records
    std::string notes;
    std::string url;  // the package's address; empty: https://<content_host>/launcher/<file name>
    std::string content_host;
    std::string platform = "linux-x86_64";
    std::filesystem::path secret_key = "quorvel-site.key";
    /// Where update.json, the package and its signature go: by default the site's static folder,
    /// so every build of the site carries the release.
    std::filesystem::path out = "static/launcher";
    std::string pub_date;  // RFC 3339; empty: now
};

/// `quorvel-site sign-update`: reads the package's kind and, where it records one, its version;
/// refuses a platform whose launchers cannot install that kind, or a version other than the
/// package's (a launcher would offer it again on every run); a version the package does not
/// record must be given, and the report says it was not checked. Then signs the package with the
/// secret key (its trusted comment naming the version and platform) and writes into `out` the
/// package, PACKAGE.minisig and the package's entry under `platform` in update.json. Checks
/// everything before signing anything. Prints what it wrote.
Result<> sign_update(const SignOptions& options);

/// The current time as RFC 3339 in UTC, to the second.
std::string now_rfc3339();

}  // namespace quorvel::site
