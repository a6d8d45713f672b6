#include <string>
#include <vector>

#include "instances/after_list_change.hpp"
#include "instances/config_file.hpp"
#include "instances/list_commands.hpp"
#include "instances/list_lock.hpp"
#include "instances/list_members.hpp"
#include "runtime/console.hpp"
#include "runtime/current_gamekey.hpp"

namespace quorvel::instances {
namespace {

/// What `reading` makes of the saved list: the key it makes current (none: the current one
/// stays), the lines it prints, and whether a profile load follows.
struct KeyChoice {
    std::optional<std::string> key;
    std::vector<std::string> lines;
    Then then = Then::load_profile;
};

// Member checks in a fixed order: `value` first, so a document lacking both names only `value`.
KeyChoice pick_current_key(const nlohmann::json& document) {
    auto value = unsigned_value(document);
    if (!value) return {.key = std::nullopt, .lines = {"No se encontró el valor 'value' en el JSON."}};
    const auto* gamekeys = gamekeys_array(document);
    if (!gamekeys) return {.key = std::nullopt, .lines = {"No se encontró la array de gamekeys."}};
    if (*value >= gamekeys->size()) return {.key = "default", .lines = {"La array de gamekeys está vacía."}};
    const auto& element = (*gamekeys)[static_cast<std::size_t>(*value)];
    if (!element.is_string()) return {.key = std::nullopt, .lines = {}, .then = Then::finish};
    auto key = element.get<std::string>();
    return {
        .key = key,
        .lines = {"El valor de gamekey es: " + key, "El valor de 'value' en el JSON es: " + std::to_string(*value)}};
}

// Call with `instance_list_lock` held.
Result<KeyChoice> choose_current_key() {
    auto paths = locate_config();
    if (!paths) return std::unexpected(paths.error());
    auto document = load_config(paths->file);
    if (!document) return std::unexpected(document.error());
    if (!*document) return KeyChoice{.key = std::nullopt, .lines = {"No se encontró el archivo."}};
    return pick_current_key(**document);
}

// The key is made current under the list's lock, so a command changing the list meanwhile never
// sees it replaced by a key the file no longer names.
Result<Then> read_current_key() {
    std::lock_guard lock(instance_list_lock());
    auto choice = choose_current_key();
    if (!choice) return std::unexpected(choice.error());
    if (choice->key) current_gamekey().set(*choice->key);
    for (const auto& line : choice->lines) console::out(line);
    return choice->then;
}

}  // namespace

Result<> reading() {
    console::out("-----> Aqui incia reading.");
    return carry_out(read_current_key());
}

Result<std::optional<std::string>> key_reading_would_load() {
    std::lock_guard lock(instance_list_lock());
    auto choice = choose_current_key();
    if (!choice) return std::unexpected(choice.error());
    if (choice->then == Then::finish) return std::nullopt;
    return choice->key ? *choice->key : current_gamekey().get();
}

}  // namespace quorvel::instances
