#include "site_names.hpp"

#include <cctype>
#include <vector>

#include "base/utf8.hpp"
#include "installer/instance_name.hpp"
#include "installer/windows_names.hpp"

namespace quorvel::site {
namespace {

bool unreserved(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (unreserved(text[i]) || std::string_view("!$&'()*+,;=:@").find(text[i]) != std::string_view::npos) {
            out.push_back(text[i]);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> file_name_problem(std::string_view path) {
    if (path.empty()) return "an empty name";
    if (!utf8::is_valid(path)) return "a name that is not UTF-8";
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "a control character in the name";
        if (std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos)
            return std::string("the character ") + c + " (not allowed in a file name on Windows)";
    }
    if (path.front() == '/') return "an absolute path";
    for (std::string_view part : split(path, '/')) {
        if (part == "..") return "a \"..\" part, which leads out of the instance folder";
        if (part.empty() || part == ".") return "an empty or \".\" part";
        if (auto problem = windows_name_problem(part)) return problem;
    }
    return std::nullopt;
}

std::optional<std::string> windows_name_problem(std::string_view name) {
    if (!installer::windows_refuses_name(name)) return std::nullopt;
    if (name.ends_with(' ')) return "a name ending in a blank (Windows drops it, so the name changes)";
    if (name.ends_with('.')) return "a name ending in a dot (Windows drops it, so the name changes)";
    return "the device name \"" + std::string(name.substr(0, name.find('.'))) +
           "\" (Windows cannot create a file of that name, with any extension)";
}

std::string case_folded(std::string_view path) {
    std::string folded(path);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::optional<std::string> instance_name_problem(std::string_view instance) {
    if (instance.empty()) return "it is empty (the instance would share the install root with every other)";
    if (instance.front() == '/' || instance.front() == '\\') return "it is an absolute path";
    if (instance.size() >= 2 && instance[1] == ':') return "it starts with a drive";
    std::string unified(instance);
    for (char& c : unified)
        if (c == '\\') c = '/';
    for (std::string_view part : split(unified, '/'))
        if (part == "..") return "it has a \"..\" part";
    // Whatever else the launcher refuses (a NUL byte, a name that is the shared install root).
    if (auto launcher = installer::check_instance_name(instance); !launcher)
        return "the launcher refuses it: " + launcher.error().text;
    // The instance is a folder on the player's disk: the same names as any file in it.
    if (auto problem = file_name_problem(unified)) return "it has " + *problem;
    return std::nullopt;
}

bool is_plain_segment(std::string_view text) {
    if (text.empty() || text == "." || text == "..") return false;
    for (char c : text)
        if (!unreserved(c)) return false;
    return true;
}

std::string percent_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        if (unreserved(c)) {
            out.push_back(c);
        } else {
            auto u = static_cast<unsigned char>(c);
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

std::optional<AddressProblem> web_address_problem(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (!address.starts_with(scheme)) return AddressProblem{"is not an https address"};
    if (!address.ends_with("/"))
        return AddressProblem{"lacks its final \"/\" (the launcher appends the archive names to it)"};
    std::string_view rest = address.substr(scheme.size());
    auto slash = rest.find('/');
    if (slash == 0) return AddressProblem{"has no host"};
    std::string_view path = rest.substr(slash + 1, rest.size() - slash - 2);
    if (path.empty()) return std::nullopt;  // the host's root
    for (std::string_view part : split(path, '/')) {
        auto decoded = percent_decode(part);
        if (!decoded) return AddressProblem{"has a character in its path that must be percent-encoded"};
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
    for (std::string_view part : split(path, '/')) {
        if (!served.folder.empty()) served.folder += '/';
        served.folder += *percent_decode(part);
    }
    return served;
}

}  // namespace quorvel::site
