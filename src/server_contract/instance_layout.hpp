#pragma once
#include <string_view>

// What an installed instance folder holds that the launcher relies on: the archives carry these
// names, and the launcher starts, points and compares by them.

namespace quorvel::server_contract {

/// The game launcher the launcher starts, at the top of the instance folder.
inline constexpr std::string_view game_launcher = "mc.exe";
/// The game's working folder, handed to the game launcher.
inline constexpr std::string_view game_folder = "minecraft";
/// The version marker: its content is the installed version. The archives carry it (the makers'
/// tool writes it from the version's name, last in each archive); the launcher never writes it.
inline constexpr std::string_view version_marker = "minecraft/versioncl.txt";

}  // namespace quorvel::server_contract
