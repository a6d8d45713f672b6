#pragma once
#include <string>
#include <variant>

#include "profile/my_data.hpp"

namespace quorvel::profile {

/// The server gave a good profile.
struct Fetched {
    MyData profile;
};
/// No response, or a status outside 200 to 299: the key has no instance.
struct NotAvailable {};
/// A response whose body could not be read or is not a valid profile.
struct Failed {
    std::string message;
};
using ProfileOutcome = std::variant<Fetched, NotAvailable, Failed>;

/// "https://<content_host>/launchs/<key>.json", the key percent-encoded as one path segment so
/// that no key can reach another path, a query or another host.
std::string profile_address(const std::string& key);

/// Prints the address; then gives the outcome of start-up's prefetch of this key when one is
/// waiting (profile_prefetch.hpp), else fetches the address. Changes no slot of `current_profile`.
ProfileOutcome fetch_profile(const std::string& key);

/// Fetches `address` with a fresh client and reads the body as a profile; prints nothing.
ProfileOutcome fetch_profile_at(const std::string& address);

}  // namespace quorvel::profile
