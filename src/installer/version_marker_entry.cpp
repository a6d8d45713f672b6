#include "installer/version_marker_entry.hpp"

#include <algorithm>
#include <string>

#include "server_contract/instance_layout.hpp"
#include "server_contract/relative_names.hpp"

namespace quorvel::installer {

bool names_version_marker(std::string_view relative, platform::FileNameStyle style) {
    // The names along the path, empty ones and "." passed over as the file system does.
    std::string normal;
    for (auto name : server_contract::names_along(relative))
        if (!name.empty() && name != ".") normal.append(normal.empty() ? "" : "/").append(name);
    constexpr std::string_view marker = server_contract::version_marker;
    if (style == platform::FileNameStyle::posix) return normal == marker;
    // The marker's letters are ASCII, and a name matches it as the file system matches names.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(normal, marker, [&](char a, char b) { return lower(a) == b; });
}

}  // namespace quorvel::installer
