/*
 * Decides whether a relative name could reach outside the folder it is read from: a NUL byte, a
 * leading separator, a drive letter or any ".." segment makes it leave.
 */
#include "installer/containment_rule.hpp"

#include "installer/relative_names.hpp"

namespace quorvel::installer {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool leaves_folder(std::string_view relative) {
    if (relative.find('\0') != std::string_view::npos) return true;
    if (!relative.empty() && is_name_separator(relative.front())) return true;  // root, or \\server\share
    if (relative.size() >= 2 && is_ascii_letter(relative[0]) && relative[1] == ':') return true;  // C: or C:\...
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !is_name_separator(relative[end])) ++end;
        // Only a whole segment counts, so "a/..b" stays inside and "a/../b" leaves.
        if (relative.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace quorvel::installer
