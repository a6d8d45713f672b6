#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "update/minisign.hpp"
#include "update/package_kind.hpp"
#include "update/update_manifest.hpp"
#include "update/update_prompt.hpp"

// The launcher's own update: ask the content server for a newer version, ask the user, download
// the package, verify its minisign signature, install it.

namespace quorvel::update {

/// A package larger than this is refused, before its body is read when its length is announced.
inline constexpr std::uint64_t max_update_package_bytes = std::uint64_t{512} * 1024 * 1024;

struct UpdateSettings {
    std::string manifest_url;       // "https://<content_host>/launcher/update.json"
    std::string public_key_base64;  // base64 of a minisign public-key file; empty: no updates
    std::string product_name;
    std::string current_version;
    std::string platform_key;                              // "linux-x86_64"
    PackageKind installed_as = PackageKind::deb;           // decides the manifest entry and the package's kind
    std::optional<std::filesystem::path> running_image;    // an AppImage is replaced in place
    std::optional<std::filesystem::path> download_folder;  // otherwise packages land here, kept private
    std::uint64_t max_package_bytes = max_update_package_bytes;
};

/// This build's settings and this system's places.
UpdateSettings update_settings_of_this_build();

/// What the check needs from the window: every member is called from the checking task.
struct UpdateUi {
    /// Shows the yes/no prompt and blocks until the user answers; true for yes.
    std::function<bool(const UpdatePrompt&)> ask;
    /// Hands a verified package to the system's installer; `elevated` is the offer's
    /// `with_elevated_task` (the Windows installer then runs as administrator). The package stays
    /// open, unchangeable, until this returns.
    std::function<Result<>(const std::filesystem::path&, bool elevated)> open_package;
    /// Ends the program with status 0 once the new version has been started.
    std::function<void()> end_program;
};

/// Fetches and reads the manifest. Nothing when no newer version is offered (a 204 answer too).
Result<std::optional<UpdateOffer>> check_for_update(const UpdateSettings& settings);

/// Streams `url` into `file`, at most `max_bytes` of it. Fails with "download failed: …".
Result<> download_package(const std::string& url, platform::PrivateDownload& file, std::uint64_t max_bytes);

/// Downloads the offer's package into a private folder, verifies it against `key` through the
/// open file, checks that the signature names the offered version and manifest key and that the
/// package is the kind this launcher was installed as, and installs that same file: an AppImage
/// is replaced and restarted (then `end_program`), any other package goes to `open_package`. A
/// package that fails any check is deleted, never opened or run.
Result<> install_offer(const UpdateOffer& offer, const PublicKey& key, const UpdateSettings& settings,
                       const UpdateUi& ui);

/// The whole background check: at most one prompt. A fault is one line on standard error and
/// the launcher goes on; "no" and "no newer version" print nothing.
void run_update_check(const UpdateSettings& settings, const UpdateUi& ui);

/// The line printed at start-up when this build can never install an update; nothing otherwise.
std::optional<std::string> update_check_disabled_reason(const UpdateSettings& settings);

}  // namespace quorvel::update
