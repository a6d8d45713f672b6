#pragma once
#include <string>

#include "base/error.hpp"
#include "installer/install_path_kind.hpp"
#include "platform/process.hpp"

namespace quorvel::installer {

/// "ExitStatus(ExitStatus(0))"; a game ended by a signal reads
/// "ExitStatus(ExitStatus(signal: 9 (SIGKILL)))".
std::string exit_status_text(const platform::ProcessEnd& end);

/// Starts `instance_folder` + "/mc.exe" with "--workDir=" + `instance_folder` + "/minecraft",
/// shows the game as played (presence, and the page unless the run was up to date), waits for the
/// game to end and returns the presence to idle. Blocks the calling thread for the whole game.
/// A non-zero exit code still succeeds; fails with the system's text when the game cannot start.
Result<> launch_game(const std::string& instance_folder, InstallPath path);

}  // namespace quorvel::installer
