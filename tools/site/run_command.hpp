#pragma once
#include <string>
#include <vector>

#include "base/error.hpp"

// Runs a helper program (rclone) for the makers' tool: arguments passed as they are, no shell.

namespace quorvel::site {

struct CommandResult {
    int exit_code = -1;  // -1 when it ended by a signal
    std::string output;  // its standard output, when captured
};

/// Runs `arguments` (the program first, looked up on PATH) and waits for it. Its standard error
/// goes to ours; its standard output is captured when `capture`, else goes to ours too. Fails
/// only when it cannot be started.
Result<CommandResult> run_command(const std::vector<std::string>& arguments, bool capture);

}  // namespace quorvel::site
