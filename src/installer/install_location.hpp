#pragma once
#include <string>
#include <string_view>

namespace quorvel::installer {

/// The names the launcher keeps in an instance folder for itself: the last downloaded archive, and
/// the file locked while a run installs or plays there.
inline constexpr std::string_view archive_name = "act.zip";
inline constexpr std::string_view instance_lock_name = ".quorvel-play.lock";
/// An archive whose download has not finished yet, kept to be taken up again at the next press,
/// and the address and validator it was downloaded from.
inline constexpr std::string_view partial_archive_name = ".quorvel-download.partial";
inline constexpr std::string_view partial_source_name = ".quorvel-download.source";

/// The folder that holds every instance: the application-data folder + "/.ProyectByQuorvelLauncher/".
std::string install_root(std::string_view app_data);

// The texts built from `instance_folder`, by plain concatenation as written ("\" included): the file system sees them
// through platform::native_path.
std::string version_marker_path(std::string_view instance_folder);
std::string archive_file(std::string_view instance_folder);
std::string game_executable(std::string_view instance_folder);
std::string work_folder_argument(std::string_view instance_folder);
std::string instance_lock_file(std::string_view instance_folder);

}  // namespace quorvel::installer
