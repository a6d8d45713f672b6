#pragma once
#include "app/command_table.hpp"

namespace quorvel {

/// The table of the six commands the page may call.
CommandTable make_command_table();

}  // namespace quorvel
