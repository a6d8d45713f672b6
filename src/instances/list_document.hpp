#pragma once
#include <cstdint>
#include <mutex>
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

/// Held across each list command's load, change and store, so overlapping commands never lose
/// an update; released before the profile is loaded. Other launchers are kept out by
/// `lock_config`, taken inside this lock.
std::mutex& instance_list_lock();

/// What a list command does once the list is settled.
enum class Then { load_profile, finish };

}  // namespace quorvel::instances
