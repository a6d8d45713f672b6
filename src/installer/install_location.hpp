#pragma once
#include <string>
#include <string_view>

#include "server_contract/instance_layout.hpp"

namespace quorvel::installer {

// The names the launcher keeps in an instance folder for itself, which no modpack may use.
using server_contract::archive_name;
using server_contract::instance_lock_name;
using server_contract::partial_archive_name;
using server_contract::partial_source_name;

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
