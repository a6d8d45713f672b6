#include "installer/play_command.hpp"

namespace quorvel {

void register_play_command(CommandTable&) {}

}  // namespace quorvel
