/*
 * Implements `next` and `past`. Each opens the list for change, computes a new index, writes it to
 * `value`, stores the file, and selects the key there while both locks are still held. `carry_out`
 * then loads the profile after the locks are gone. `next` adds one to an unsigned index; `past`
 * subtracts one from a signed index and does nothing below zero.
 */
#include <limits>

#include "instances/after_list_change.hpp"
#include "instances/list_commands.hpp"
#include "instances/list_for_change.hpp"
#include "instances/list_members.hpp"
#include "runtime/console.hpp"
#include "runtime/current_gamekey.hpp"

namespace quorvel::instances {
namespace {

// After `next` or `past` has stored the new index `m`: select the key there, if any. The index
// stays stored whatever this finds.
Result<Then> select_moved_key(const nlohmann::json& document, std::uint64_t m) {
    const auto* gamekeys = gamekeys_array(document);
    if (!gamekeys) return fail("Error al obtener el array 'gamekeys'");
    // An index past the end still loads a profile with the current key unchanged; for example,
    // three keys and m = 3.
    if (m >= gamekeys->size()) {
        console::out("La array de gamekeys está vacía.");
        return Then::load_profile;
    }
    const auto& element = (*gamekeys)[static_cast<std::size_t>(m)];
    // A non-string entry ends the command without loading a profile.
    if (!element.is_string()) return Then::finish;
    current_gamekey().set(element.get<std::string>());
    console::out("El valor de gamekey es: " + current_gamekey().get());
    console::out("El valor de 'value' en el JSON es: " + std::to_string(m));
    return Then::load_profile;
}

Result<Then> move_forward() {
    auto list = open_list_for_change();
    if (!list) return std::unexpected(list.error());
    auto& document = list->document;

    // Unsigned arithmetic wraps from 2^64 - 1 to 0.
    std::uint64_t m = unsigned_value(document).value_or(0) + 1;
    // A document that is JSON null becomes an empty object so `value` can be written; any other
    // non-object is refused.
    if (document.is_null()) document = nlohmann::json::object();
    if (!document.is_object()) return fail("Error al obtener el array 'gamekeys'");
    document["value"] = m;
    if (auto stored = list->store(); !stored) return std::unexpected(stored.error());
    return select_moved_key(document, m);
}

Result<Then> move_back() {
    auto list = open_list_for_change();
    if (!list) return std::unexpected(list.error());
    auto& document = list->document;

    std::int64_t taken = signed_value(document).value_or(0);
    // The minimum is kept as it is to avoid overflow and is then caught as negative; a missing
    // `value` counts as 0, gives -1, and stores nothing.
    std::int64_t m = taken == std::numeric_limits<std::int64_t>::min() ? taken : taken - 1;
    if (m < 0) {
        console::out("El valor de 'value' en el JSON es <0. No se ejecutará nada.");
        return Then::finish;
    }
    // A readable `value` means the top level is an object.
    document["value"] = m;
    if (auto stored = list->store(); !stored) return std::unexpected(stored.error());
    return select_moved_key(document, static_cast<std::uint64_t>(m));
}

}  // namespace

Result<> next_command() {
    console::out("-----> Aqui incia next.");
    return carry_out(move_forward());
}

Result<> past_command() { return carry_out(move_back()); }

}  // namespace quorvel::instances
