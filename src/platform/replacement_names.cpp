/*
 * Builds temporary file names from a process id and a count, and parses such a name back to its
 * process id, accepting only names the builder could have made. For example, id 42 and count 3
 * give ".quorvel-42-3.part", which parses back to 42.
 */
#include "platform/replacement_names.hpp"

#include <charconv>
#include <limits>

namespace quorvel::platform {
namespace {

constexpr std::string_view prefix = ".quorvel-";
constexpr std::string_view suffix = ".part";

// The number that `text` begins with, digits only, and the rest after it.
std::optional<std::uint64_t> leading_number(std::string_view& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    // Consumes the digits so the caller sees what follows them.
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

}  // namespace

std::string replacement_temporary_name(std::int64_t process_id, unsigned count) {
    return std::string(prefix) + std::to_string(process_id) + "-" + std::to_string(count) + std::string(suffix);
}

std::optional<std::int64_t> replacement_temporary_owner(std::string_view name) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    const auto owner = leading_number(name);
    // An owner above the int64 range is refused, so the cast below cannot overflow.
    if (!owner || *owner > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        !name.starts_with('-'))
        return std::nullopt;
    name.remove_prefix(1);
    // The count must be digits and must end the name: "42-3x" is refused.
    if (!leading_number(name) || !name.empty()) return std::nullopt;
    return static_cast<std::int64_t>(*owner);
}

}  // namespace quorvel::platform
