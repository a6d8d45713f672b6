/*
 * Implements `status`. It appends the given key to the saved list under both locks, sets `value`
 * to 0, stores the file, and makes the key current. The profile is then loaded once the locks are
 * released.
 */
#include "instances/list_commands.hpp"
#include "instances/list_for_change.hpp"
#include "profile/load_profile.hpp"
#include "runtime/console.hpp"
#include "runtime/current_gamekey.hpp"

namespace quorvel::instances {
namespace {

Result<> append_key(const std::string& gamekey) {
    auto list = open_list_for_change();
    if (!list) return std::unexpected(list.error());
    auto& document = list->document;

    if (document.is_null()) document = nlohmann::json::object();
    if (!document.is_object()) return fail("Error al obtener o crear el array 'gamekeys'");
    auto& gamekeys = document["gamekeys"];
    if (!gamekeys.is_array()) gamekeys = nlohmann::json::array();
    // Every call appends: repeats and empty keys are kept as typed.
    gamekeys.push_back(gamekey);
    // Index 0 is the first key, which is the appended one only when the list was empty; the
    // current key is set to the appended one regardless.
    document["value"] = 0;

    // A failed store returns before the key becomes current.
    if (auto stored = list->store(); !stored) return stored;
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
