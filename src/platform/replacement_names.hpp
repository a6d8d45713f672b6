#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

/// The temporary name a `FileReplacement` writes under, beside its target: ".quorvel-<process
/// id>-<count>.part", short, so that even a target of the longest allowed name fits beside it.
std::string replacement_temporary_name(std::int64_t process_id, unsigned count);

/// The process that made a temporary file of this name, or nothing when `name` is not one.
std::optional<std::int64_t> replacement_temporary_owner(std::string_view name);

}  // namespace quorvel::platform
