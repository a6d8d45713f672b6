#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

// The redirect rule both halves of the client share: only https is followed.
namespace quorvel::http {

/// The scheme of `address` in lower case ("http" for "HTTP://a/"), or empty when it names none.
std::string scheme_of(std::string_view address);

/// "redirect to <scheme> refused": what a request ends with when it is sent away from https.
Error refused_redirect(std::string_view scheme);

/// The address a Location header's `reference` names, read against the address `base` that
/// answered (absolute, scheme-relative, host-relative or path-relative); its fragment is dropped.
/// Empty when `base` has no host.
std::optional<std::string> resolve_location(std::string_view base, std::string_view reference);

}  // namespace quorvel::http
