/*
 * Removes the key that `value` points at from the saved list, then runs `reading`, so the key that
 * slid into that slot (or "default" past the end) becomes current. The change happens while
 * `open_list_for_change` holds both list locks, and they are released before `reading` takes its
 * own.
 */
#include "instances/list_commands.hpp"
#include "instances/list_for_change.hpp"
#include "instances/list_members.hpp"

namespace quorvel::instances {
namespace {

Result<> remove_current_key() {
    auto list = open_list_for_change();
    if (!list) return std::unexpected(list.error());
    // A missing file is refused rather than stored as the default list.
    if (!list->saved) return fail("El archivo JSON no existe.");
    auto& document = list->document;

    auto index = unsigned_value(document);
    if (!index) return fail("No se encontró el valor 'value' en el JSON o no es un número válido.");
    if (!gamekeys_array(document)) return fail("Error al obtener el array 'gamekeys'");
    auto& gamekeys = document["gamekeys"];
    if (*index >= gamekeys.size()) return fail("El índice está fuera de rango.");
    // `value` stays, so it now names the key that followed the removed one.
    gamekeys.erase(static_cast<std::size_t>(*index));
    return list->store();
}

}  // namespace

Result<> delete_command() {
    if (auto removed = remove_current_key(); !removed) return removed;
    return reading();
}

}  // namespace quorvel::instances
