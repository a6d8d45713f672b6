#pragma once
#include <string_view>

namespace quorvel::server_contract {

/// True when `address` may be fetched: the https scheme (its letters in any case, as a scheme is
/// read), "//" and a host (a first character that is not "/", "\", "?" or "#"). The one rule for
/// the archives, the clean-up list, the update package, a redirect's target and the `web`
/// addresses and package addresses the makers' tool writes.
bool is_https_address(std::string_view address);

}  // namespace quorvel::server_contract
