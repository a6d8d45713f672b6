#pragma once
#include "app/command_table.hpp"

namespace quorvel {

/// Adds `getpass`, `status`, `next`, `past` and `delete` to the table.
void register_instance_commands(CommandTable& table);

}  // namespace quorvel
