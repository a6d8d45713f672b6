#pragma once
#include <filesystem>
#include <string>

#include "base/error.hpp"

// `publish --check URL`: the published site as players reach it.

namespace quorvel::site {

/// Fetches every profile OUT holds from `base` (the public address, "https://content.example.org")
/// and asks it for the clean-up list and both archives of the version each profile names (their
/// first byte only). Gives how many requests answered; fails naming every one that did not.
Result<std::size_t> check_published(const std::filesystem::path& out, const std::string& base);

}  // namespace quorvel::site
