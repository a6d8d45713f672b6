/*
 * Builds a key's profile path, so the key "a b" becomes "launchs/a%20b.json".
 */
#include "server_contract/profile_path.hpp"

#include "server_contract/percent_encoding.hpp"

namespace quorvel::server_contract {

std::string profile_path(std::string_view key) {
    return std::string(profiles_folder) + "/" + percent_encode(key) + ".json";
}

}  // namespace quorvel::server_contract
