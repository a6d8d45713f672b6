/*
 * Matches a relative path against the launcher's own file names at the top of an instance folder.
 */
#include "server_contract/instance_layout.hpp"

#include <algorithm>
#include <vector>

#include "server_contract/relative_names.hpp"

namespace quorvel::server_contract {

bool names_launcher_own_file(std::string_view relative) {
    std::vector<std::string_view> names;
    for (auto name : names_along(relative))
        if (!name.empty() && name != ".") names.push_back(name);
    // Only a path that reduces to one name is at the top: "./act.zip" matches, "sub/act.zip" does
    // not.
    if (names.size() != 1) return false;
    // The lowering is ASCII-only, so "ACT.ZIP" matches.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::any_of(launcher_own_names,
                               [&](std::string_view own) { return std::ranges::equal(names.front(), own, {}, lower); });
}

}  // namespace quorvel::server_contract
