#pragma once
#include <array>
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

/// The names the launcher keeps at the top of an instance folder for itself: the last downloaded
/// archive, the file locked while a run installs or plays there, and an archive whose download
/// has not finished yet with the address and validator it came from.
inline constexpr std::string_view archive_name = "act.zip";
inline constexpr std::string_view instance_lock_name = ".quorvel-play.lock";
inline constexpr std::string_view partial_archive_name = ".quorvel-download.partial";
inline constexpr std::string_view partial_source_name = ".quorvel-download.source";
inline constexpr std::array<std::string_view, 4> launcher_own_names{archive_name, instance_lock_name,
                                                                    partial_archive_name, partial_source_name};

/// True when `relative` ("/" or "\" between names, empty and "." names passed over as the file
/// system does) names one of the launcher's own files, in any case, as Windows matches names: a
/// modpack file there would be skipped, replaced or removed by the launcher.
bool names_launcher_own_file(std::string_view relative);

}  // namespace quorvel::server_contract
