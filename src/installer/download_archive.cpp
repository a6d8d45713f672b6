#include "installer/download_archive.hpp"

#include <optional>

#include "http/http_client.hpp"
#include "installer/download_progress.hpp"
#include "installer/https_address.hpp"
#include "installer/install_location.hpp"
#include "installer/progress_bar.hpp"
#include "platform/folder_access.hpp"
#include "platform/paths.hpp"
#include "profile/set_button_text.hpp"
#include "runtime/console.hpp"

namespace quorvel::installer {
namespace {

// The file that takes act.zip's place in the instance folder once it is complete.
Result<platform::FileReplacement> open_archive_replacement(const std::string& instance_folder) {
    auto folder = platform::Folder::open(platform::native_path(instance_folder));
    if (!folder) return std::unexpected(folder.error());
    auto replacement = folder->replace_file(archive_name, platform::LinkAtName::replace);
    if (!replacement) return std::unexpected(replacement.error());
    if (!*replacement) return fail("No se pudo crear el archivo " + archive_file(instance_folder));
    return std::move(**replacement);
}

}  // namespace

Result<DownloadOutcome> download_archive(const std::string& instance_folder, const std::string& address,
                                         InstallPath path) {
    if (path == InstallPath::update) profile::set_button_text("Preparando descarga...");
    console::out("Instalando en: " + instance_folder);
    if (!uses_https(address)) return fail("La dirección de descarga no usa https: " + address);

    const std::string file_path = archive_file(instance_folder);
    std::optional<platform::FileReplacement> file;
    std::optional<Error> file_error;
    std::optional<ProgressBar> bar;
    std::uint64_t received = 0;
    DownloadProgress progress(
        [](std::uint64_t shown, std::uint64_t total) { profile::set_button_text(download_button_text(shown, total)); });

    http::StreamHandlers handlers;
    handlers.on_response = [&](long status, std::optional<std::uint64_t> length) {
        if (status < 200 || status > 299) return false;
        // A new file that takes act.zip's place once complete, written beneath the instance
        // folder: a link or a hard link left at act.zip is replaced, never written through.
        auto created = open_archive_replacement(instance_folder);
        if (!created) {
            file_error = created.error();
            return false;
        }
        file.emplace(std::move(*created));
        if (length) {
            progress.expect(*length);
            bar.emplace(*length);
        }
        return true;
    };
    handlers.on_data = [&](std::span<const char> piece) -> Result<> {
        if (auto written = file->content().write(piece); !written) return written;
        received += piece.size();
        progress.received(received);
        if (bar) bar->set_position(received);
        return {};
    };

    auto outcome = http::get_streaming(address, handlers);
    if (!outcome) return std::unexpected(outcome.error());
    if (file_error) return std::unexpected(*file_error);
    if (outcome->status < 200 || outcome->status > 299) {
        console::err("Error al descargar el archivo: " + std::to_string(outcome->status));
        return DownloadOutcome::no_archive;
    }
    if (outcome->body_error) return std::unexpected(*outcome->body_error);

    // A client that never announced the response created no archive file to close.
    if (!file) return fail("No se creó el archivo " + file_path);
    if (auto committed = file->commit(); !committed) return std::unexpected(committed.error());
    progress.complete(received);
    if (!bar) bar.emplace(received);
    bar->finish();
    console::out("Archivo descargado como: " + file_path);
    return DownloadOutcome::archive_written;
}

}  // namespace quorvel::installer
