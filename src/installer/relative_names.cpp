#include "installer/relative_names.hpp"

#include <algorithm>
#include <string>

namespace quorvel::installer {

bool is_name_separator(char c) { return c == '/' || c == '\\'; }

std::pair<std::string_view, std::string_view> split_folder_and_file(std::string_view relative) {
    std::size_t at = relative.size();
    while (at > 0 && !is_name_separator(relative[at - 1])) --at;
    return {relative.substr(0, at), relative.substr(at)};
}

bool names_version_marker(std::string_view relative, platform::FileNameStyle style) {
    // The names along the path, empty ones and "." passed over as the file system does.
    std::string normal;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !is_name_separator(relative[end])) ++end;
        const auto name = relative.substr(start, end - start);
        if (!name.empty() && name != ".") normal.append(normal.empty() ? "" : "/").append(name);
        start = end + 1;
    }
    constexpr std::string_view marker = "minecraft/versioncl.txt";
    if (style == platform::FileNameStyle::posix) return normal == marker;
    // The marker's letters are ASCII, and a name matches it as the file system matches names.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(normal, marker, [&](char a, char b) { return lower(a) == b; });
}

}  // namespace quorvel::installer
