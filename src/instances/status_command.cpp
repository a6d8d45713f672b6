#include "runtime/console.hpp"
#include "runtime/current_gamekey.hpp"
#include "instances/config_file.hpp"
#include "instances/list_commands.hpp"
#include "instances/list_lock.hpp"
#include "profile/load_profile.hpp"

namespace quorvel::instances {
namespace {

Result<> append_key(const std::string& gamekey) {
    std::lock_guard lock(instance_list_lock());
    auto paths = locate_config();
    if (!paths) return std::unexpected(paths.error());
    auto held = lock_config(*paths);
    if (!held) return std::unexpected(held.error());
    auto loaded = load_config(paths->file);
    if (!loaded) return std::unexpected(loaded.error());
    nlohmann::json document = *loaded ? std::move(**loaded) : default_config();

    if (document.is_null()) document = nlohmann::json::object();
    if (!document.is_object()) return fail("Error al obtener o crear el array 'gamekeys'");
    auto& gamekeys = document["gamekeys"];
    if (!gamekeys.is_array()) gamekeys = nlohmann::json::array();
    // Every call appends: repeats and empty keys are kept as typed.
    gamekeys.push_back(gamekey);
    document["value"] = 0;

    if (auto stored = store_config(paths->file, document); !stored) return stored;
    current_gamekey().set(gamekey);
    console::out("El valor de gamekey es: " + current_gamekey().get());
    return {};
}

}  // namespace

Result<> status_command(const std::string& gamekey) {
    console::out("-----> Aquí inicia status.");
    if (auto appended = append_key(gamekey); !appended) return appended;
    return profile::load_profile();
}

}  // namespace quorvel::instances
