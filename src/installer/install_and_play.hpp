#pragma once
#include <string_view>

#include "base/error.hpp"

namespace quorvel::installer {

/// Why a run is turned away while another one installs or plays (in this launcher or another).
inline constexpr std::string_view run_in_progress_text = "Ya hay una instalación o partida en curso.";

/// Installs the instance the page shows (from one copy of `current_profile`'s `instance`, `web`
/// and `version`, never mixing two profiles) on first use, brings it up to date when the server
/// announces another version, and runs the game until it exits, holding the instance folder's
/// lock all the while (fails with `run_in_progress_text` when another launcher has it) and first
/// removing what killed runs left behind. Ends with success without
/// installing when there is no application-data folder, the marker cannot be read, or the server
/// has no archive.
Result<> install_and_play();

}  // namespace quorvel::installer
