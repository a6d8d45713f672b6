#pragma once
#include <filesystem>

#include "base/error.hpp"

namespace quorvel::site {

/// Writes a new key pair: the secret-key file (readable by its owner only, from its creation on)
/// and the public-key file. Refuses to replace an existing secret key, or a link at its name,
/// unless `force`. Never writes through a link: a replaced file (or link) gets a new file in its
/// place. Prints the launcher setting.
Result<> keygen(const std::filesystem::path& secret_file, const std::filesystem::path& public_file, bool force);

}  // namespace quorvel::site
