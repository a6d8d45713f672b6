/*
 * Splits relative paths at "/" or "\", either into every name or into a folder part and a last
 * name.
 */
#include "server_contract/relative_names.hpp"

namespace quorvel::server_contract {

bool is_name_separator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string_view> names_along(std::string_view relative) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    // The <= lets a trailing separator or empty input yield a final empty name: "a/" gives "a" and
    // "".
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !is_name_separator(relative[end])) ++end;
        names.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::pair<std::string_view, std::string_view> split_folder_and_file(std::string_view relative) {
    std::size_t at = relative.size();
    while (at > 0 && !is_name_separator(relative[at - 1])) --at;
    return {relative.substr(0, at), relative.substr(at)};
}

}  // namespace quorvel::server_contract
