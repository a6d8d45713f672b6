#pragma once
#include <string_view>

#include "base/error.hpp"

namespace quorvel::profile {

/// Fetches the profile of `current_gamekey` and themes the page from it (or shows the
/// no-instance state). Fails with the reader's or client's text when the document is unusable.
Result<> load_profile();

}  // namespace quorvel::profile
