#pragma once
#include <filesystem>
#include <string>

#include "base/error.hpp"
#include "secret_key.hpp"
#include "update/minisign.hpp"

// `quorvel-site sign-update`: the package's minisign signature and its entry in the launcher's
// update manifest (launcher/update.json).

namespace quorvel::site {

/// A prehashed signature of `file`, as `minisign -S` makes it, with `trusted_comment`.
Result<update::Signature> sign_file(const SecretKey& key, const std::filesystem::path& file,
                                    const std::string& trusted_comment);

struct UpdateEntry {
    std::string version;  // semantic version: the launcher offers it when it is newer than its own
    std::string notes;
    std::string pub_date;   // RFC 3339
    std::string platform;   // "linux-x86_64" or "windows-x86_64"
    std::string url;        // https address of the package
    std::string signature;  // the signature file's whole text
};

/// Writes `entry` into the manifest: a manifest for the same version keeps its other platforms;
/// any other manifest is replaced. Fails for a version that is not semantic, a date that is not
/// RFC 3339, an unknown platform, or an address that is not https.
Result<> write_manifest(const std::filesystem::path& manifest, const UpdateEntry& entry);

/// The current time as RFC 3339 in UTC, to the second.
std::string now_rfc3339();

}  // namespace quorvel::site
