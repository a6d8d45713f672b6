/*
 * Leaves the command table as it is; this registration adds no commands.
 */
#include "instances/instance_commands.hpp"

namespace quorvel {

void register_instance_commands(CommandTable&) {}

}  // namespace quorvel
