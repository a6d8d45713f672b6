/*
 * Runs one launcher press. It takes the instance folder from the current profile and locks it. It
 * then installs the first archive when there is no marker, starts the game directly when the
 * marker's version matches the server's, or applies the clean-up list and installs the update
 * archive. Installing unpacks entries while the download runs and extracts act.zip afterwards when
 * some entry could not be unpacked that way; the game starts only after this succeeds. The lock is
 * held through download, unpacking and launch.
 */
#include "installer/install_and_play.hpp"

#include <filesystem>
#include <system_error>

#include "base/utf8.hpp"
#include "installer/cleanup_list.hpp"
#include "installer/download_archive.hpp"
#include "installer/extract_archive.hpp"
#include "installer/install_location.hpp"
#include "installer/install_path_kind.hpp"
#include "installer/instance_lock.hpp"
#include "installer/launch_game.hpp"
#include "installer/leftover_temporaries.hpp"
#include "installer/streamed_unpack.hpp"
#include "installer/version_marker.hpp"
#include "platform/paths.hpp"
#include "profile/current_profile.hpp"
#include "profile/set_button_text.hpp"
#include "runtime/console.hpp"
#include "server_contract/instance_name.hpp"
#include "server_contract/version_files.hpp"

namespace quorvel::installer {
namespace {

// Download, unpack and start: the end of the first-install and the update path. Entries are
// unpacked while the archive arrives; one that cannot be read so is unpacked from act.zip after.
Result<> install_archive_and_play(const std::string& instance_folder, const std::string& address, InstallPath path) {
    StreamedUnpack streamed(instance_folder);
    auto downloaded = download_archive(instance_folder, address, path, &streamed);
    if (!downloaded) return std::unexpected(downloaded.error());
    // A status outside 200 to 299 ends the run without an error and without starting the game.
    if (*downloaded == DownloadOutcome::no_archive) return {};
    auto unpacked = streamed.finish();
    if (!unpacked) return std::unexpected(unpacked.error());
    // Some entry could not be unpacked as it streamed; act.zip is whole by now, so extracting it
    // completes the install.
    if (*unpacked == StreamedOutcome::fall_back) {
        if (auto extracted = extract_archive(instance_folder); !extracted) return extracted;
    }
    return launch_game(instance_folder, path);
}

}  // namespace

Result<> install_and_play() {
    console::out("start");
    auto app_data = platform::app_data_dir();
    // With no application-data folder the run ends with success and only a console message.
    if (!app_data) {
        console::err("No se pudo obtener la carpeta de datos de la aplicación del usuario.");
        return {};
    }

    // One profile's values, even when a profile load is storing another one right now.
    const profile::InstallSource source = profile::current_install_source();
    // `source` is a local object, so references into it stay valid for the whole run.
    const std::string& instance = source.instance;
    if (auto valid = server_contract::check_instance_name(instance); !valid) return valid;
    // An application-data value that is not UTF-8 is taken with replacement characters.
    const std::string instance_folder = install_root(utf8::replace_malformed(*app_data)) + instance;
    console::out("Carpeta de destino: " + instance_folder);

    const std::string& web = source.web;
    console::out(web);

    std::error_code error;
    std::filesystem::create_directories(platform::native_path(instance_folder), error);
    if (error) {
        console::err("Error creating folder: " + error.message());
        return fail(error.message());
    }
    // Held until the game has exited: another launcher on this folder is turned away meanwhile.
    auto lock = lock_instance_folder(instance_folder);
    if (!lock) return std::unexpected(lock.error());
    // No lock means another launcher holds this folder.
    if (!*lock) return fail(std::string(run_in_progress_text));
    // Leftover temporaries are removed only while the lock is held, so another run's files in
    // progress are not touched.
    remove_leftover_temporaries(instance_folder);

    const std::string marker = version_marker_path(instance_folder);
    // Without a marker there is no complete install, including one that stopped half way.
    if (!marker_present(marker)) {
        console::out("");
        console::out("Instalando Primer Modpack");
        profile::set_button_text("Preparando descarga...");
        return install_archive_and_play(instance_folder, server_contract::first_install_archive(web),
                                        InstallPath::first_install);
    }

    const std::string& server_version = source.version;
    console::out("");
    console::out("Modpack Server: " + server_version);
    auto client_version = read_marker(marker);
    // An unreadable marker ends the run with success, reporting only to the console.
    if (!client_version) {
        console::err("Error reading: " + client_version.error().text);
        return {};
    }
    console::out("Modpack Client: " + *client_version);

    if (same_version(server_version, *client_version)) {
        console::out("Updated.");
        return launch_game(instance_folder, InstallPath::up_to_date);
    }
    console::out("Updating...");
    // The clean-up list is applied before the update download; if it fails, the update does not
    // start.
    if (auto cleaned = apply_cleanup_list(instance_folder, web); !cleaned) return cleaned;
    profile::set_button_text("Preparando descarga...");
    return install_archive_and_play(instance_folder, server_contract::update_archive(web), InstallPath::update);
}

}  // namespace quorvel::installer
