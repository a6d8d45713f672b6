#include <cstdlib>
#include <fstream>

#include "platform/paths.hpp"

namespace quorvel::platform {
namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// A base folder from XDG_CONFIG_HOME or XDG_DATA_HOME counts only when absolute: the desktop's
// rules call a relative one invalid, and taken as it is it would depend on the current folder.
std::optional<std::string> xdg_base(const char* name) {
    auto value = env(name);
    if (value && !value->starts_with('/')) return std::nullopt;
    return value;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Documents", where
// "$HOME" may begin the value and the rest is taken as written.
std::optional<std::string> documents_from_user_dirs() {
    auto config = xdg_base("XDG_CONFIG_HOME");
    auto home = env("HOME");
    if (!config) {
        if (!home) return std::nullopt;
        config = *home + "/.config";
    }
    std::ifstream file(*config + "/user-dirs.dirs");
    std::string line;
    std::optional<std::string> found;
    while (std::getline(file, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string_view rest(line);
        rest.remove_prefix(start);
        if (!rest.starts_with("XDG_DOCUMENTS_DIR=")) continue;
        rest.remove_prefix(sizeof("XDG_DOCUMENTS_DIR=") - 1);
        if (rest.size() < 2 || rest.front() != '"') continue;
        auto close = rest.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string value(rest.substr(1, close - 1));
        if (value.starts_with("$HOME")) {
            if (!home) continue;
            value = *home + value.substr(5);
        } else if (!value.starts_with("/")) {
            continue;  // only absolute values and $HOME-relative ones are valid
        }
        found = value;
    }
    return found;
}

}  // namespace

std::optional<std::string> documents_dir() {
    if (auto from_user_dirs = documents_from_user_dirs()) return from_user_dirs;
    if (auto home = env("HOME")) return *home + "/Documents";
    return std::nullopt;
}

std::optional<std::string> app_data_dir() {
    // An empty APPDATA would put the instances at the root of the file system: treat it as unset.
    if (auto appdata = env("APPDATA")) return appdata;
    if (auto data = xdg_base("XDG_DATA_HOME")) return data;
    if (auto home = env("HOME")) return *home + "/.local/share";
    return std::nullopt;
}

std::filesystem::path native_path(std::string_view built) {
    std::string text(built);
    for (auto& c : text)
        if (c == '\\') c = '/';
    return std::filesystem::path(text);
}

}  // namespace quorvel::platform
