#pragma once
#include <string_view>

namespace quorvel::profile {

/// Sends `change` with `text` to the page; nothing when the window is not there yet.
void set_button_text(std::string_view text);

}  // namespace quorvel::profile
