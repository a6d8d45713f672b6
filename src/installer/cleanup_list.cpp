#include "installer/cleanup_list.hpp"

#include <system_error>

#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "installer/install_location.hpp"
#include "platform/folder_access.hpp"
#include "platform/paths.hpp"
#include "runtime/console.hpp"
#include "server_contract/cleanup_list.hpp"
#include "server_contract/containment_rule.hpp"
#include "server_contract/https_address.hpp"
#include "server_contract/relative_names.hpp"
#include "server_contract/version_files.hpp"

namespace quorvel::installer {
namespace {

using server_contract::leaves_folder;
constexpr std::size_t listed_files = server_contract::cleanup_list_lines;

}  // namespace

Result<> apply_cleanup_list(const std::string& instance_folder, const std::string& web) {
    auto address = server_contract::cleanup_list_address(web);
    // The list decides which files go; only a verified server may name them.
    if (!server_contract::is_https_address(address))
        return fail("La dirección de la lista de archivos no usa https: " + address);
    auto response = http::get(address);
    if (!response) return std::unexpected(response.error());
    if (!response->success()) {
        console::err("The request was not successful: " + std::to_string(response->status) + " " +
                     http::reason_phrase(response->status));
        return {};
    }
    if (response->body_error) return std::unexpected(*response->body_error);

    auto text = http::decode_text(response->body, response->content_type);
    auto lines = server_contract::split_list_lines(text);
    if (lines.size() < listed_files) {
        console::err("El archivo de texto no contiene suficientes líneas.");
        return {};
    }
    lines.resize(listed_files);

    for (std::size_t i = 0; i < listed_files; ++i)
        console::out("file0" + std::to_string(i + 1) + ": " + instance_folder + "/" + std::string(lines[i]));

    for (auto line : lines) {
        if (leaves_folder(line)) continue;  // never touch anything outside the instance
        auto removed = remove_listed_file(instance_folder, line);
        if (!removed) return removed;
    }
    return {};
}

Result<> remove_listed_file(const std::string& instance_folder, std::string_view line) {
    const std::string path = instance_folder + "/" + std::string(line);
    auto info_error = [&](const Error& error) {
        console::err("Error al obtener información de " + path + ": " + error.text);
        return Result<>{};
    };
    // The line is followed from the instance folder name by name: a link on its way (a linked
    // saves folder, say) is skipped like a ".." line, so nothing outside the folder is removed.
    const auto [folder_name, file_name] = server_contract::split_folder_and_file(line);
    auto instance = platform::Folder::open(platform::native_path(instance_folder));
    if (!instance) return info_error(instance.error());
    auto folder = instance->open_folder(folder_name);
    if (!folder) return info_error(folder.error());
    if (!*folder) return {};
    auto type = (*folder)->type_of(file_name);
    if (!type) return info_error(type.error());
    if (*type == platform::EntryType::link) return {};
    // The lock that keeps other launchers out while this run goes on stays, like a link.
    if (const auto lock = instance->file_id(instance_lock_name); lock && (*folder)->file_id(file_name) == lock)
        return {};

    const auto error = (*folder)->remove_file(file_name);
    if (!error) {
        console::out("Archivo " + path + " eliminado con éxito.");
        return {};
    }
    if (error == std::errc::no_such_file_or_directory) {
        console::err("El archivo o carpeta " + path + " no existe.");
        return {};
    }
    console::err("Error al eliminar " + path + ": " + error.message());
    return fail(error.message());
}

}  // namespace quorvel::installer
