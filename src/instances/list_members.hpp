#pragma once
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace quorvel::instances {

/// `value` as an integer from 0 to 2^64 - 1; nothing when the top level is not an object or
/// `value` is missing, negative, a fraction, an exponent form or a text.
std::optional<std::uint64_t> unsigned_value(const nlohmann::json& document);

/// `value` as a signed 64-bit integer; nothing as above, and also above 2^63 - 1.
std::optional<std::int64_t> signed_value(const nlohmann::json& document);

/// `gamekeys` when it is an array, else nullptr.
const nlohmann::json* gamekeys_array(const nlohmann::json& document);

}  // namespace quorvel::instances
