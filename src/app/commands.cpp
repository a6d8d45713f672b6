#include "app/commands.hpp"
#include "installer/play_command.hpp"
#include "instances/instance_commands.hpp"

namespace quorvel::app {

CommandTable make_command_table() {
    CommandTable table;
    instances::register_instance_commands(table);
    installer::register_play_command(table);
    return table;
}

}  // namespace quorvel::app
