#pragma once
#include <string>
#include <string_view>

// Where a key's profile lives on the content host: the launcher fetches it there, and the makers'
// tool writes it there.

namespace quorvel::server_contract {

/// The served folder that holds one profile per key.
inline constexpr std::string_view profiles_folder = "launchs";

/// A key's profile, from the host's root: "launchs/" + the key as one path segment + ".json".
std::string profile_path(std::string_view key);

}  // namespace quorvel::server_contract
