#include "installer/install_location.hpp"

namespace quorvel::installer {
namespace {

std::string joined(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

}  // namespace

std::string install_root(std::string_view app_data) { return joined(app_data, "/.ProyectByQuorvelLauncher/"); }

std::string version_marker_path(std::string_view instance_folder) {
    return joined(instance_folder, "\\minecraft\\versioncl.txt");
}
std::string archive_file(std::string_view instance_folder) {
    return joined(joined(instance_folder, "/"), archive_name);
}
std::string game_executable(std::string_view instance_folder) { return joined(instance_folder, "/mc.exe"); }
std::string work_folder_argument(std::string_view instance_folder) {
    return "--workDir=" + joined(instance_folder, "/minecraft");
}
std::string first_install_archive(std::string_view web) { return joined(web, "primermod.zip"); }
std::string update_archive(std::string_view web) { return joined(web, "actualizarmodpack.zip"); }
std::string cleanup_list_address(std::string_view web) { return joined(web, "files.txt"); }
std::string instance_lock_file(std::string_view instance_folder) {
    return joined(joined(instance_folder, "/"), instance_lock_name);
}

}  // namespace quorvel::installer
