/*
 * Builds a command table in quorvel itself from the instance commands, then the play command.
 */
#include "app/commands.hpp"
#include "installer/play_command.hpp"
#include "instances/instance_commands.hpp"

namespace quorvel {

CommandTable make_command_table() {
    CommandTable table;
    register_instance_commands(table);
    register_play_command(table);
    return table;
}

}  // namespace quorvel
