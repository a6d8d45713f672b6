#pragma once
#include <string_view>

namespace quorvel::installer {

/// True when the address uses the https scheme (letters of the scheme in any case): the only
/// scheme an archive or the clean-up list is fetched over.
bool uses_https(std::string_view address);

}  // namespace quorvel::installer
