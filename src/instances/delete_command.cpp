#include "instances/config_file.hpp"
#include "instances/list_commands.hpp"
#include "instances/list_lock.hpp"
#include "instances/list_members.hpp"

namespace quorvel::instances {
namespace {

Result<> remove_current_key() {
    std::lock_guard lock(instance_list_lock());
    auto paths = locate_config();
    if (!paths) return std::unexpected(paths.error());
    auto held = lock_config(*paths);
    if (!held) return std::unexpected(held.error());
    auto loaded = load_config(paths->file);
    if (!loaded) return std::unexpected(loaded.error());
    if (!*loaded) return fail("El archivo JSON no existe.");
    auto& document = **loaded;

    auto index = unsigned_value(document);
    if (!index) return fail("No se encontró el valor 'value' en el JSON o no es un número válido.");
    if (!gamekeys_array(document)) return fail("Error al obtener el array 'gamekeys'");
    auto& gamekeys = document["gamekeys"];
    if (*index >= gamekeys.size()) return fail("El índice está fuera de rango.");
    // `value` stays, so it now names the key that followed the removed one.
    gamekeys.erase(static_cast<std::size_t>(*index));
    return store_config(paths->file, document);
}

}  // namespace

Result<> delete_command() {
    if (auto removed = remove_current_key(); !removed) return removed;
    return reading();
}

}  // namespace quorvel::instances
