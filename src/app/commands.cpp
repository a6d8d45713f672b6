/*
 * Builds the command table: the instance-list commands register first, then the play command.
 */
#include "app/commands.hpp"
#include "installer/play_command.hpp"
#include "instances/list_commands.hpp"

namespace quorvel::app {

CommandTable make_command_table() {
    CommandTable table;
    instances::register_list_commands(table);
    installer::register_play_command(table);
    return table;
}

}  // namespace quorvel::app
