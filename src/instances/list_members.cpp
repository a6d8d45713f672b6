/*
 * Reads the list's two members, `value` and `gamekeys`, from a parsed document without throwing.
 * Each accessor first checks that the top level is an object and that the member has the right
 * type, and answers nothing or nullptr otherwise.
 */
#include "instances/list_members.hpp"

#include <limits>

namespace quorvel::instances {
namespace {

// Shared by both readers, so `value` is found the same way in each.
const nlohmann::json* value_member(const nlohmann::json& document) {
    if (!document.is_object()) return nullptr;
    auto it = document.find("value");
    return it == document.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::uint64_t> unsigned_value(const nlohmann::json& document) {
    const auto* value = value_member(document);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    // The reader gives "-0" as a signed zero; every other non-negative integer is unsigned.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::int64_t> signed_value(const nlohmann::json& document) {
    const auto* value = value_member(document);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        auto v = value->get<std::uint64_t>();
        // Values from 2^63 up do not fit; 9223372036854775808 gives nothing rather than a negative
        // number.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    // Negative integers pass as they are; fractions fail here, so -3 gives -3 and 1.5 gives
    // nothing.
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

const nlohmann::json* gamekeys_array(const nlohmann::json& document) {
    if (!document.is_object()) return nullptr;
    auto it = document.find("gamekeys");
    return it != document.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace quorvel::instances
