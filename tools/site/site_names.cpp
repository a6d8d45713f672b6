#include "site_names.hpp"

#include <vector>

#include "base/utf8.hpp"
#include "server_contract/containment_rule.hpp"
#include "server_contract/https_address.hpp"
#include "server_contract/instance_name.hpp"
#include "server_contract/percent_encoding.hpp"
#include "server_contract/relative_names.hpp"
#include "server_contract/windows_names.hpp"

namespace quorvel::site {
namespace {

using server_contract::percent_decode_segment;

// An address's path is split at "/" alone: a "\" there is a character that needs encoding.
std::vector<std::string_view> address_segments(std::string_view path) {
    // Always yields at least one part: "a/b" gives "a" and "b", "" gives one empty part, and
    // "a//b" has an empty middle part, which web_address_problem refuses.
    std::vector<std::string_view> parts;
    while (true) {
        auto end = path.find('/');
        parts.push_back(path.substr(0, end));
        if (end == std::string_view::npos) return parts;
        path.remove_prefix(end + 1);
    }
}

}  // namespace

std::optional<std::string> file_name_problem(std::string_view path) {
    if (path.empty()) return "an empty name";
    if (!utf8::is_valid(path)) return "a name that is not UTF-8";
    for (char c : path) {
        // Compared as unsigned, so bytes above 0x7f, used in UTF-8 sequences, are not taken for
        // control characters.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "a control character in the name";
        if (std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos)
            return std::string("the character ") + c + " (not allowed in a file name on Windows)";
    }
    if (server_contract::leaves_folder(path))
        return "a path that leads out of the instance folder (absolute, or with a \"..\" part)";
    // Each part, folder or file, must be neither empty nor "." and must be a name Windows can
    // create.
    for (std::string_view part : server_contract::names_along(path)) {
        if (part.empty() || part == ".") return "an empty or \".\" part";
        if (auto problem = windows_name_problem(part)) return problem;
    }
    return std::nullopt;
}

std::optional<std::string> windows_name_problem(std::string_view name) {
    if (!server_contract::windows_refuses_name(name)) return std::nullopt;
    // Trailing blanks and dots are tested before falling back to the device-name message, since
    // windows_refuses_name covers all three kinds.
    if (name.ends_with(' ')) return "a name ending in a blank (Windows drops it, so the name changes)";
    if (name.ends_with('.')) return "a name ending in a dot (Windows drops it, so the name changes)";
    // The message cuts the name at its first dot: "com1.txt" is reported as "com1".
    return "the device name \"" + std::string(name.substr(0, name.find('.'))) +
           "\" (Windows cannot create a file of that name, with any extension)";
}

std::string case_folded(std::string_view path) {
    std::string folded(path);
    // Only ASCII letters are folded; other bytes, including multi-byte UTF-8, are kept as they
    // are.
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::optional<std::string> instance_name_problem(std::string_view instance) {
    // What the launcher itself refuses (a way out of the install root, the root itself, a NUL
    // byte), with the text its players would see.
    if (auto launcher = server_contract::check_instance_name(instance); !launcher)
        return "the launcher refuses it: " + launcher.error().text;
    // The instance is a folder on the player's disk: the same names as any file in it.
    std::string unified(instance);
    // Every character the launcher treats as a separator becomes "/", so file_name_problem checks
    // each part of a nested instance name. A "\" left in place would be refused as a character.
    for (char& c : unified)
        if (server_contract::is_name_separator(c)) c = '/';
    if (auto problem = file_name_problem(unified)) return "it has " + *problem;
    return std::nullopt;
}

bool is_plain_segment(std::string_view text) {
    // "." and ".." use only unreserved characters, yet in an address they mean the folder itself
    // or its parent, so they are refused first.
    if (text.empty() || text == "." || text == "..") return false;
    for (char c : text)
        if (!server_contract::is_unreserved(c)) return false;
    return true;
}

std::optional<AddressProblem> web_address_problem(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (!server_contract::is_https_address(address))
        return AddressProblem{address.starts_with(scheme) ? "has no host" : "is not an https address"};
    if (!address.ends_with("/"))
        return AddressProblem{"lacks its final \"/\" (the launcher appends the archive names to it)"};
    std::string_view rest = address.substr(scheme.size());
    auto slash = rest.find('/');
    std::string_view path = rest.substr(slash + 1, rest.size() - slash - 2);
    if (path.empty()) return std::nullopt;  // the host's root
    for (std::string_view part : address_segments(path)) {
        auto decoded = percent_decode_segment(part);
        if (!decoded) return AddressProblem{"has a character in its path that must be percent-encoded"};
        // A part that decodes to contain "/" (from %2F) is refused, because served_path joins
        // decoded parts with "/" and it would add a folder level.
        if (decoded->empty() || *decoded == "." || *decoded == ".." || file_name_problem(*decoded) ||
            decoded->find('/') != std::string::npos)
            return AddressProblem{"has a path part that cannot be a folder (\"" + std::string(part) + "\")"};
    }
    return std::nullopt;
}

ServedPath served_path(std::string_view address) {
    std::string_view rest = address.substr(std::string_view("https://").size());
    auto slash = rest.find('/');
    ServedPath served{std::string(rest.substr(0, slash)), ""};
    std::string_view path = rest.substr(slash + 1, rest.size() - slash - 2);
    if (path.empty()) return served;
    for (std::string_view part : address_segments(path)) {
        if (!served.folder.empty()) served.folder += '/';
        // An address accepted by web_address_problem always decodes, so the result is used without
        // a check.
        served.folder += *percent_decode_segment(part);
    }
    return served;
}

}  // namespace quorvel::site
