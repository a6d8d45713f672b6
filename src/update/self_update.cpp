#include "update/self_update.hpp"

#include <random>

#include "base/base64.hpp"
#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "platform/file_removal.hpp"
#include "platform/file_streams.hpp"
#include "platform/self_update.hpp"
#include "runtime/console.hpp"
#include "runtime/settings.hpp"

namespace quorvel::update {
namespace {

constexpr std::string_view no_update = "Sin actualización: ";
constexpr std::string_view not_installed = "Actualización no instalada: ";

Result<PublicKey> read_built_in_key(const std::string& key_base64) {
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
    if (name.empty() || name.front() == '.') name = "quorvel-launcher-update" + name;
    return name;
}

// A name no other launcher's download uses at the same time.
std::string unique_suffix() {
    std::random_device random;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", random());
    return text;
}

// Removes the downloaded file when the install stops half-way, so nothing unverified stays.
struct RemoveUnlessKept {
    std::filesystem::path file;
    bool keep = false;
    ~RemoveUnlessKept() {
        if (!keep) (void)platform::remove_file(file);
    }
};

}  // namespace

UpdateSettings update_settings_of_this_build() {
    UpdateSettings s;
    s.manifest_url = "https://" + settings::content_host() + "/launcher/update.json";
    s.public_key_base64 = settings::updater_pubkey();
    s.product_name = settings::product_name;
    s.current_version = settings::version;
    s.platform_key = platform::update_platform_key();
    s.running_image = platform::running_app_image();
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
    if (response->status == 204) return std::nullopt;
    if (!response->success())
        return fail("the update manifest answered " + std::to_string(response->status) + " " +
                    http::reason_phrase(response->status));
    if (response->body_error) return std::unexpected(*response->body_error);
    return read_update_manifest(response->body, settings.platform_key, *current);
}

Result<> download_package(const std::string& url, const std::filesystem::path& file) {
    auto output = platform::OutputFile::create(file);
    if (!output) return fail("download failed: " + output.error().text);
    long refused_status = 0;
    http::StreamHandlers handlers{
        .on_response =
            [&](long status, std::optional<std::uint64_t>) {
                if (status >= 200 && status <= 299) return true;
                refused_status = status;
                return false;
            },
        .on_data = [&](std::span<const char> piece) { return output->write(piece); },
    };
    auto outcome = http::get_streaming(url, handlers);
    if (refused_status != 0)
        return fail("download failed: " + std::to_string(refused_status) + " " + http::reason_phrase(refused_status));
    if (!outcome) return fail("download failed: " + outcome.error().text);
    if (outcome->body_error) return fail("download failed: " + outcome->body_error->text);
    if (auto closed = output->close(); !closed) return fail("download failed: " + closed.error().text);
    return {};
}

Result<> install_offer(const UpdateOffer& offer, const PublicKey& key, const UpdateSettings& settings,
                       const UpdateUi& ui) {
    // The package is downloaded beside the place it ends up in, so the last step is a rename.
    std::filesystem::path folder;
    if (settings.running_image) {
        folder = settings.running_image->parent_path();
    } else if (settings.download_folder) {
        folder = *settings.download_folder;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return fail("download failed: " + error.message());
    } else {
        return fail("there is no folder to download the package to");
    }
    std::string name =
        settings.running_image ? settings.running_image->filename().string() : package_file_name(offer.url);
    RemoveUnlessKept download{folder / ("." + name + ".part-" + unique_suffix())};

    if (auto fetched = download_package(offer.url, download.file); !fetched) return fetched;
    if (auto verified = verify_file(key, offer.signature, download.file); !verified) return verified;

    if (settings.running_image) {
        if (auto replaced = platform::replace_with_executable(download.file, *settings.running_image); !replaced)
            return replaced;
        download.keep = true;
        if (auto started = platform::start_detached(*settings.running_image); !started)
            return fail("the new version could not be started: " + started.error().text);
        ui.end_program();
        return {};
    }
    std::filesystem::path package = folder / name;
    std::error_code error;
    std::filesystem::rename(download.file, package, error);
    if (error) return fail(error.message());
    download.keep = true;
    return ui.open_package(package, offer.with_elevated_task);
}

void run_update_check(const UpdateSettings& settings, const UpdateUi& ui) {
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
    if (!*offer) return;
    auto prompt =
        make_update_prompt(settings.product_name, (*offer)->version, settings.current_version, (*offer)->notes);
    if (!ui.ask(prompt)) return;
    if (auto installed = install_offer(**offer, *key, settings, ui); !installed)
        console::err(std::string(not_installed) + installed.error().text);
}

}  // namespace quorvel::update
