#pragma once
#include <string_view>

#include "app/error.hpp"

namespace quorvel {

/// Fetches the profile of `current_gamekey` and themes the page from it (or shows the
/// no-instance state). Fails with the reader's or client's text when the document is unusable.
Result<> load_profile();

/// Sends `change` with `text` to the page; nothing when the window is not there yet.
void set_button_text(std::string_view text);

}  // namespace quorvel
