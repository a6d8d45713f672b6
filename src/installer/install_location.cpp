/*
 * Builds the path texts of an install from the application-data folder or an instance folder by
 * plain concatenation, each contract name joined after a "/". Nothing is normalized, checked or
 * touched on disk here.
 */
#include "installer/install_location.hpp"

#include <algorithm>

#include "server_contract/instance_layout.hpp"

namespace quorvel::installer {
namespace {

std::string joined(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

}  // namespace

std::string install_root(std::string_view app_data) { return joined(app_data, "/.ProyectByQuorvelLauncher/"); }

// Written with Windows' separators, as the launcher always has; the file system takes either.
std::string version_marker_path(std::string_view instance_folder) {
    // Each "/" in the contract's marker name becomes "\", so the whole suffix after the instance
    // folder uses "\" only.
    std::string marker = "\\" + std::string(server_contract::version_marker);
    std::ranges::replace(marker, '/', '\\');
    return joined(instance_folder, marker);
}
std::string archive_file(std::string_view instance_folder) {
    return joined(joined(instance_folder, "/"), archive_name);
}
std::string game_executable(std::string_view instance_folder) {
    return joined(joined(instance_folder, "/"), server_contract::game_launcher);
}
std::string work_folder_argument(std::string_view instance_folder) {
    return "--workDir=" + joined(joined(instance_folder, "/"), server_contract::game_folder);
}
std::string instance_lock_file(std::string_view instance_folder) {
    return joined(joined(instance_folder, "/"), instance_lock_name);
}

}  // namespace quorvel::installer
