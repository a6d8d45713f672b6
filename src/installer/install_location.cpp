#include "installer/install_location.hpp"

namespace quorvel::installer {
namespace {

std::string joined(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string install_root(std::string_view app_data) { return joined(app_data, "/.ProyectByQuorvelLauncher/"); }

bool leaves_folder(std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return true;
    if (!relative.empty() && is_separator(relative.front())) return true;  // root, or \\server\share
    if (relative.size() >= 2 && is_ascii_letter(relative[0]) && relative[1] == ':') return true;  // C: or C:\...
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !is_separator(relative[end])) ++end;
        if (relative.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::pair<std::string_view, std::string_view> split_folder_and_file(std::string_view relative) {
    std::size_t at = relative.size();
    while (at > 0 && !is_separator(relative[at - 1])) --at;
    return {relative.substr(0, at), relative.substr(at)};
}

bool names_version_marker(std::string_view relative) {
    // The names along the path, empty ones and "." passed over as the file system does.
    std::string normal;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !is_separator(relative[end])) ++end;
        const auto name = relative.substr(start, end - start);
        if (!name.empty() && name != ".") normal.append(normal.empty() ? "" : "/").append(name);
        start = end + 1;
    }
    return normal == "minecraft/versioncl.txt";
}

bool uses_https(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (address.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = address[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

std::string version_marker_path(std::string_view instance_folder) {
    return joined(instance_folder, "\\minecraft\\versioncl.txt");
}
std::string archive_file(std::string_view instance_folder) { return joined(instance_folder, "/act.zip"); }
std::string game_executable(std::string_view instance_folder) { return joined(instance_folder, "/mc.exe"); }
std::string work_folder_argument(std::string_view instance_folder) {
    return "--workDir=" + joined(instance_folder, "/minecraft");
}
std::string first_install_archive(std::string_view web) { return joined(web, "primermod.zip"); }
std::string update_archive(std::string_view web) { return joined(web, "actualizarmodpack.zip"); }
std::string cleanup_list_address(std::string_view web) { return joined(web, "files.txt"); }

}  // namespace quorvel::installer
