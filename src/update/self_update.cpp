/*
 * Runs the launcher's self-update: it reads the built-in public key, fetches the update manifest
 * and asks the user. If the user agrees, it downloads, verifies and installs the offered package.
 * The download goes into a folder only this user can reach and is written through a
 * PrivateDownload. That open file is then signature-checked, matched against the signed offer, and
 * sniffed for the expected package kind. A running AppImage is replaced by renaming the new file
 * over it and starting it; any other kind is kept and handed to the desktop's installer through
 * the UI callbacks. Failures in run_update_check are printed to the error console with one of two
 * Spanish prefixes.
 */
#include "update/self_update.hpp"

#include <array>

#include "base/base64.hpp"
#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "platform/file_removal.hpp"
#include "platform/private_download.hpp"
#include "platform/process.hpp"
#include "platform/update_install.hpp"
#include "runtime/console.hpp"
#include "runtime/settings.hpp"
#include "update/signed_offer.hpp"

namespace quorvel::update {
namespace {

constexpr std::string_view no_update = "Sin actualización: ";
constexpr std::string_view not_installed = "Actualización no instalada: ";

Result<PublicKey> read_built_in_key(const std::string& key_base64) {
    // The built-in key is a whole public-key file in base64, not just its key line, so it is
    // decoded and then parsed as a file.
    auto file = base64::decode(key_base64);
    if (!file) return fail("the updater public key is not base64");
    return read_public_key(*file);
}

// The package's own name from its address, kept to characters every file system takes, so the
// desktop can tell its type by the extension.
std::string package_file_name(const std::string& url) {
    std::string_view path = url;
    path = path.substr(0, path.find_first_of("?#"));
    std::string name(path.substr(path.rfind('/') + 1));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != '+') c = '_';
    // An empty name or one starting with a dot gets a fixed prefix: ".exe" becomes
    // "quorvel-launcher-update.exe".
    if (name.empty() || name.front() == '.') name = "quorvel-launcher-update" + name;
    return name;
}

// The kind this launcher installs as: a running AppImage is always replaced by an AppImage.
PackageKind kind_of(const UpdateSettings& settings) {
    return settings.running_image ? PackageKind::app_image : settings.installed_as;
}

}  // namespace

UpdateSettings update_settings_of_this_build() {
    UpdateSettings s;
    s.manifest_url = "https://" + settings::content_host() + "/launcher/update.json";
    s.public_key_base64 = settings::updater_pubkey();
    s.product_name = settings::product_name;
    s.current_version = settings::version;
    s.platform_key = platform::update_platform_key();
    s.running_image = platform::running_app_image();
    // Outside an AppImage, the platform key decides the kind: a key starting with "windows" means
    // the installer, any other a Debian package.
    s.installed_as = s.platform_key.starts_with("windows") ? PackageKind::windows_installer : PackageKind::deb;
    // Without a user cache folder, download_folder stays empty, and only an AppImage install can
    // still download.
    if (auto cache = platform::user_cache_dir()) s.download_folder = *cache / settings::app_id() / "updates";
    return s;
}

std::optional<std::string> update_check_disabled_reason(const UpdateSettings& settings) {
    if (settings.public_key_base64.empty())
        return std::string(no_update) + "this build has no updater public key, so no update is checked for";
    return std::nullopt;
}

Result<std::optional<UpdateOffer>> check_for_update(const UpdateSettings& settings) {
    auto current = parse_semantic_version(settings.current_version);
    if (!current) return std::unexpected(current.error());
    auto response = http::get(settings.manifest_url);
    if (!response) return std::unexpected(response.error());
    // 204 No Content means nothing is offered, which is not an error.
    if (response->status == 204) return std::nullopt;
    if (!response->success())
        return fail("the update manifest answered " + std::to_string(response->status) + " " +
                    http::reason_phrase(response->status));
    // A body that failed part-way is reported rather than parsed.
    if (response->body_error) return std::unexpected(*response->body_error);
    const auto keys = manifest_keys(settings.platform_key, kind_of(settings));
    return read_update_manifest(response->body, keys, *current);
}

namespace {

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = std::uint64_t{1024} * 1024;
    // Whole mebibytes print as such: 268435456 gives "256 MiB", while 1000000 gives "1000000
    // bytes".
    if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Removes the AppImage's private download folder once it is empty (after the rename, or after the
// download inside it was removed).
struct RemoveEmptyFolder {
    std::filesystem::path folder;
    // Removing a directory succeeds only when it is empty; errors are ignored, so a folder still
    // holding a file stays.
    ~RemoveEmptyFolder() {
        if (folder.empty()) return;
        std::error_code ignored;
        std::filesystem::remove(folder, ignored);
    }
};

}  // namespace

Result<> download_package(const std::string& url, platform::PrivateDownload& file, std::uint64_t max_bytes) {
    long refused_status = 0;
    bool too_large = false;
    std::uint64_t received = 0;
    http::StreamHandlers handlers{
        .on_response =
            [&](long status, std::optional<std::uint64_t> length) {
                // Returning false stops the transfer, and the flags let the checks after
                // get_streaming report why.
                if (status < 200 || status > 299) {
                    refused_status = status;
                    return false;
                }
                // A declared length over the limit is refused before any body arrives; without a
                // declared length, the running count in on_data enforces the limit.
                if (length && *length > max_bytes) {
                    too_large = true;
                    return false;
                }
                return true;
            },
        .on_data = [&](std::span<const char> piece) -> Result<> {
            received += piece.size();
            if (received > max_bytes) return fail("the package is larger than " + size_text(max_bytes));
            return file.write(piece);
        },
    };
    auto outcome = http::get_streaming(url, handlers);
    // The flags are tested before outcome, so a refusal reports the status or the size limit
    // rather than the transfer's own error.
    if (refused_status != 0)
        return fail("download failed: " + std::to_string(refused_status) + " " + http::reason_phrase(refused_status));
    if (too_large) return fail("download failed: the package is larger than " + size_text(max_bytes));
    if (!outcome) return fail("download failed: " + outcome.error().text);
    if (outcome->body_error) return fail("download failed: " + outcome->body_error->text);
    return {};
}

Result<> install_offer(const UpdateOffer& offer, const PublicKey& key, const UpdateSettings& settings,
                       const UpdateUi& ui) {
    const PackageKind kind = kind_of(settings);
    // Only this user can reach the download from its first byte to its install: an AppImage's in a
    // fresh private folder beside it (the last step is a rename on the same disk), any other in
    // the user's private download folder, which the desktop's installer then reads.
    RemoveEmptyFolder scratch;
    std::filesystem::path folder;
    std::string name;
    if (kind == PackageKind::app_image) {
        name = settings.running_image->filename().string();
        // The folder sits beside the running file and is named after it with a leading dot, so the
        // final rename stays on one disk.
        auto made = platform::make_private_folder_in(settings.running_image->parent_path(), "." + name + ".update-");
        if (!made) return fail("download failed: " + made.error().text);
        // scratch is declared before download, so download is destroyed first and the folder
        // removal runs after it.
        folder = scratch.folder = *made;
    } else if (settings.download_folder) {
        folder = *settings.download_folder;
        if (auto made = platform::make_private_folder(folder); !made)
            return fail("download failed: " + made.error().text);
        name = package_file_name(offer.url);
        // An earlier download of the same package may still be there for the desktop's installer.
        (void)platform::remove_file(folder / name);
    } else {
        return fail("there is no folder to download the package to");
    }
    auto download = platform::PrivateDownload::create(folder, name);
    if (!download) return fail("download failed: " + download.error().text);

    // Each step runs only after the one before it succeeded: download, finish writing, signature
    // over the open file, signed offer, then the package's head.
    if (auto fetched = download_package(offer.url, *download, settings.max_package_bytes); !fetched) return fetched;
    if (auto written = download->finish_writing(); !written) return written;
    if (auto verified = verify_download(key, offer.signature, *download); !verified) return verified;
    if (auto named = check_signed_offer(offer.signature, offer.version, offer.manifest_key); !named) return named;
    std::array<char, 32> head{};
    // read_at may return fewer than 32 bytes for a short file, and only the bytes read are
    // checked.
    auto read = download->read_at(0, head);
    if (!read) return fail("cannot read the package: " + read.error().text);
    if (auto right_kind = check_package_kind(kind, offer.manifest_key, std::string_view(head.data(), *read), name);
        !right_kind)
        return right_kind;

    if (kind == PackageKind::app_image) {
        if (auto executable = download->make_executable(); !executable) return executable;
        // The rename puts the verified file in place of the running image; only then is the new
        // version started.
        if (auto replaced = download->rename_over(*settings.running_image); !replaced) return replaced;
        if (auto started = platform::start_detached_process(*settings.running_image); !started)
            return fail("the new version could not be started: " + started.error().text);
        ui.end_program();
        return {};
    }
    download->keep();
    // The file stays open, and so unchangeable, until the installer has it.
    return ui.open_package(download->path(), offer.with_elevated_task);
}

void run_update_check(const UpdateSettings& settings, const UpdateUi& ui) {
    // A build without a key returns silently here; the reason text is for callers that show it.
    if (update_check_disabled_reason(settings)) return;
    auto key = read_built_in_key(settings.public_key_base64);
    if (!key) {
        console::err(std::string(no_update) + key.error().text);
        return;
    }
    auto offer = check_for_update(settings);
    if (!offer) {
        console::err(std::string(no_update) + offer.error().text);
        return;
    }
    // An empty optional means the manifest offered nothing newer, so the user is not asked.
    if (!*offer) return;
    auto prompt =
        make_update_prompt(settings.product_name, (*offer)->version, settings.current_version, (*offer)->notes);
    // A refusal by the user ends the check without a message.
    if (!ui.ask(prompt)) return;
    if (auto installed = install_offer(**offer, *key, settings, ui); !installed)
        console::err(std::string(not_installed) + installed.error().text);
}

}  // namespace quorvel::update
