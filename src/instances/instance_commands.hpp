#pragma once
#include "runtime/command_table.hpp"

namespace quorvel::instances {

/// Adds `getpass`, `status`, `next`, `past` and `delete` to the table.
void register_instance_commands(CommandTable& table);

}  // namespace quorvel::instances
