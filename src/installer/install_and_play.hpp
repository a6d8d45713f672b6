#pragma once
#include "base/error.hpp"

namespace quorvel::installer {

/// Installs the instance the page shows (from one copy of `current_profile`'s `instance`, `web`
/// and `version`, never mixing two profiles) on first use, brings it up to date when the server
/// announces another version, and runs the game until it exits. Ends with success without
/// installing when there is no application-data folder, the marker cannot be read, or the server
/// has no archive.
Result<> install_and_play();

}  // namespace quorvel::installer
