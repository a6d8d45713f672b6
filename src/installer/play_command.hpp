#pragma once
#include "runtime/command_table.hpp"

namespace quorvel::installer {

/// Adds `play` to the table.
void register_play_command(CommandTable& table);

}  // namespace quorvel::installer
