#pragma once
#include <string>

#include "runtime/slot.hpp"

namespace quorvel {

/// The key whose profile the page shows or is about to show. Empty until `reading` or a command
/// sets it; never stored.
Slot<std::string>& current_gamekey();

}  // namespace quorvel
