#pragma once
#include "runtime/command_table.hpp"

namespace quorvel::app {

/// The table of the six commands the page may call.
CommandTable make_command_table();

}  // namespace quorvel::app
