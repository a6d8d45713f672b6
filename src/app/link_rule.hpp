#pragma once
#include <string_view>

namespace quorvel::app {

/// Whether a link the page opens in a new window goes to the desktop's default handler: its
/// address must match ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ ; nothing else is opened.
bool link_opens_externally(std::string_view address);

}  // namespace quorvel::app
