#include <string>

#include "instances/after_list_change.hpp"
#include "instances/config_file.hpp"
#include "instances/list_commands.hpp"
#include "instances/list_lock.hpp"
#include "instances/list_members.hpp"
#include "runtime/console.hpp"
#include "runtime/current_gamekey.hpp"

namespace quorvel::instances {
namespace {

// Member checks in a fixed order: `value` first, so a document lacking both names only `value`.
Then pick_current_key(const nlohmann::json& document) {
    auto value = unsigned_value(document);
    if (!value) {
        console::out("No se encontró el valor 'value' en el JSON.");
        return Then::load_profile;
    }
    const auto* gamekeys = gamekeys_array(document);
    if (!gamekeys) {
        console::out("No se encontró la array de gamekeys.");
        return Then::load_profile;
    }
    if (*value >= gamekeys->size()) {
        current_gamekey().set("default");
        console::out("La array de gamekeys está vacía.");
        return Then::load_profile;
    }
    const auto& element = (*gamekeys)[static_cast<std::size_t>(*value)];
    if (!element.is_string()) return Then::finish;
    current_gamekey().set(element.get<std::string>());
    console::out("El valor de gamekey es: " + current_gamekey().get());
    console::out("El valor de 'value' en el JSON es: " + std::to_string(*value));
    return Then::load_profile;
}

Result<Then> read_current_key() {
    std::lock_guard lock(instance_list_lock());
    auto paths = locate_config();
    if (!paths) return std::unexpected(paths.error());
    auto document = load_config(paths->file);
    if (!document) return std::unexpected(document.error());
    if (!*document) {
        console::out("No se encontró el archivo.");
        return Then::load_profile;
    }
    return pick_current_key(**document);
}

}  // namespace

Result<> reading() {
    console::out("-----> Aqui incia reading.");
    return carry_out(read_current_key());
}

}  // namespace quorvel::instances
