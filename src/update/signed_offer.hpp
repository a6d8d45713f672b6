#pragma once
#include <string_view>

#include "base/error.hpp"
#include "update/minisign.hpp"

// A verified signature vouches for the bytes, not for what the manifest says they are: the maker
// signs the version and the manifest key into the trusted comment, so an old package with a known
// fault cannot be offered again as a new version, nor a package for one kind of install as another.

namespace quorvel::update {

/// The value of the trusted comment's field `name` ("version", "platform"): fields are separated by
/// blanks or tabs and read "name:value". Empty when there is no such field.
std::string_view trusted_field(std::string_view trusted_comment, std::string_view name);

/// Succeeds when the trusted comment names `version` and `manifest_key`; fails with "the signature
/// does not name version 1.4.1" (or "… platform linux-x86_64-deb").
Result<> check_signed_offer(const Signature& signature, std::string_view version, std::string_view manifest_key);

}  // namespace quorvel::update
