#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::installer {

/// Which of the three paths of a run leads to a step.
enum class InstallPath { first_install, update, up_to_date };

/// The folder that holds every instance: the application-data folder + "/.ProyectByQuorvelLauncher/".
std::string install_root(std::string_view app_data);

/// True when `relative`, joined to a folder, could lead outside it: an absolute path, a drive or
/// root prefix, or a ".." component, with "/" and "\" both taken as separators; or a NUL byte,
/// where the system would cut the name short.
bool leaves_folder(std::string_view relative);

/// The folder part and the last name of a relative path: "a\b/c.txt" gives "a\b/" and "c.txt",
/// "a/" gives "a/" and "".
std::pair<std::string_view, std::string_view> split_folder_and_file(std::string_view relative);

/// True when the relative name, as an archive entry, is the version marker
/// (minecraft/versioncl.txt, with either separator).
bool names_version_marker(std::string_view relative);

/// True when the address uses the https scheme (letters of the scheme in any case).
bool uses_https(std::string_view address);

// The texts built from `instance_folder` and the profile's `web`, by plain concatenation as
// written ("\" included): the file system sees them through platform::native_path.
std::string version_marker_path(std::string_view instance_folder);
std::string archive_file(std::string_view instance_folder);
std::string game_executable(std::string_view instance_folder);
std::string work_folder_argument(std::string_view instance_folder);
std::string first_install_archive(std::string_view web);
std::string update_archive(std::string_view web);
std::string cleanup_list_address(std::string_view web);

}  // namespace quorvel::installer
