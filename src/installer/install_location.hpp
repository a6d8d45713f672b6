#pragma once
#include <string>
#include <string_view>

namespace quorvel::installer {

/// The names the launcher keeps in an instance folder for itself: the last downloaded archive, and
/// the file locked while a run installs or plays there.
inline constexpr std::string_view archive_name = "act.zip";
inline constexpr std::string_view instance_lock_name = ".quorvel-play.lock";

/// The folder that holds every instance: the application-data folder + "/.ProyectByQuorvelLauncher/".
std::string install_root(std::string_view app_data);

// The texts built from `instance_folder` and the profile's `web`, by plain concatenation as
// written ("\" included): the file system sees them through platform::native_path.
std::string version_marker_path(std::string_view instance_folder);
std::string archive_file(std::string_view instance_folder);
std::string game_executable(std::string_view instance_folder);
std::string work_folder_argument(std::string_view instance_folder);
std::string first_install_archive(std::string_view web);
std::string update_archive(std::string_view web);
std::string cleanup_list_address(std::string_view web);
std::string instance_lock_file(std::string_view instance_folder);

}  // namespace quorvel::installer
