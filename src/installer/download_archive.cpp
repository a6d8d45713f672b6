#include "installer/download_archive.hpp"
#include "base/errno_text.hpp"

#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>

#include "runtime/console.hpp"
#include "http/http_client.hpp"
#include "installer/download_progress.hpp"
#include "installer/progress_bar.hpp"
#include "platform/paths.hpp"
#include "profile/set_button_text.hpp"

namespace quorvel::installer {
namespace {


}  // namespace

Result<DownloadOutcome> download_archive(const std::string& instance_folder, const std::string& address,
                                         InstallPath path) {
    if (path == InstallPath::update) profile::set_button_text("Preparando descarga...");
    console::out("Instalando en: " + instance_folder);
    if (!uses_https(address)) return fail("La dirección de descarga no usa https: " + address);

    const std::string file_path = archive_file(instance_folder);
    std::ofstream file;
    std::optional<Error> file_error;
    std::optional<ProgressBar> bar;
    std::uint64_t received = 0;
    DownloadProgress progress([](std::uint64_t shown, std::uint64_t total) {
        profile::set_button_text(download_button_text(shown, total));
    });

    http::StreamHandlers handlers;
    handlers.on_response = [&](long status, std::optional<std::uint64_t> length) {
        if (status < 200 || status > 299) return false;
        errno = 0;
        file.open(platform::native_path(file_path), std::ios::binary | std::ios::trunc);
        if (!file) {
            file_error = Error{errno_text(errno)};
            return false;
        }
        if (length) {
            progress.expect(*length);
            bar.emplace(*length);
        }
        return true;
    };
    handlers.on_data = [&](std::span<const char> piece) -> Result<> {
        errno = 0;
        file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!file) return std::unexpected(Error{errno_text(errno)});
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

    errno = 0;
    file.close();
    if (!file) return std::unexpected(Error{errno_text(errno)});
    progress.complete(received);
    if (!bar) bar.emplace(received);
    bar->finish();
    console::out("Archivo descargado como: " + file_path);
    return DownloadOutcome::archive_written;
}

}  // namespace quorvel::installer
