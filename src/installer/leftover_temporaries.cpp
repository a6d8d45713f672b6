#include "installer/leftover_temporaries.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/folder_access.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/replacement_names.hpp"

namespace quorvel::installer {
namespace {

// Deeper than any modpack nests its files; a loop of links the listing did not see as links
// (a junction, on Windows) ends here.
constexpr int deepest_folder = 64;

std::string utf8_text(const std::filesystem::path& path) {
    const auto text = path.generic_u8string();
    return {text.begin(), text.end()};
}

bool is_leftover(std::string_view name) {
    const auto owner = platform::replacement_temporary_owner(name);
    if (!owner) return false;
    // The play command lets one run at a time go on in this process, and this one has not written
    // yet: a file under this process's id was left by an earlier process that had the same id.
    return *owner == platform::current_process_id() || !platform::process_running(*owner);
}

}  // namespace

void remove_leftover_temporaries(const std::string& instance_folder) {
    namespace fs = std::filesystem;
    const fs::path root = platform::native_path(instance_folder);
    // Found by listing (which follows no link to a folder), each removed through the folder seam,
    // which refuses a way that meets a link: a folder swapped for one meanwhile leads nowhere.
    std::vector<std::pair<std::string, std::string>> found;  // folder (relative), name
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (walk.depth() >= deepest_folder) walk.disable_recursion_pending();
        const std::string name = utf8_text(walk->path().filename());
        if (!is_leftover(name)) continue;
        std::error_code type_error;
        if (!walk->is_regular_file(type_error) || walk->is_symlink(type_error)) continue;
        found.emplace_back(utf8_text(walk->path().parent_path().lexically_relative(root)), name);
    }
    if (found.empty()) return;

    auto instance = platform::Folder::open(root);
    if (!instance) return;
    for (const auto& [folder_name, name] : found) {
        auto folder = instance->open_folder(folder_name);
        if (folder && *folder) (void)(*folder)->remove_file(name);
    }
}

}  // namespace quorvel::installer
