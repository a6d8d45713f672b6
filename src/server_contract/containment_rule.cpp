/*
 * Decides whether a relative name could escape its folder by checking, in order, for a NUL byte, a
 * root or drive prefix, and then each ".." name.
 */
#include "server_contract/containment_rule.hpp"

#include "server_contract/relative_names.hpp"

namespace quorvel::server_contract {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool leaves_folder(std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return true;
    if (!relative.empty() && is_name_separator(relative.front())) return true;  // root, or \\server\share
    if (relative.size() >= 2 && is_ascii_letter(relative[0]) && relative[1] == ':') return true;  // C: or C:\...
    // names_along splits at both separators, so "a\..\b" and "a/../b" are both caught.
    for (auto name : names_along(relative))
        if (name == "..") return true;
    return false;
}

}  // namespace quorvel::server_contract
