#pragma once
#include "app/command_table.hpp"

namespace quorvel {

/// Adds `play` to the table.
void register_play_command(CommandTable& table);

}  // namespace quorvel
