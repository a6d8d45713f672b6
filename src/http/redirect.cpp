/*
 * Turns a Location header into an absolute address, read against the address that answered, and
 * builds the error a refused redirect ends with. scheme_of serves both sides: a reference with a
 * scheme is taken whole, and the base must have one followed by "//" for its origin, path and
 * query to be split. Relative paths are merged with the base's folder and reduced by
 * remove_dot_segments, while the reference's query is appended unchanged.
 */
#include "http/redirect.hpp"

#include <vector>

namespace quorvel::http {
namespace {

constexpr std::string_view refused_prefix = "redirect to ";
constexpr std::string_view refused_suffix = " refused";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// With no '#', find gives npos and the whole text is kept.
std::string_view without_fragment(std::string_view text) { return text.substr(0, text.find('#')); }

// "a/./b/../c" -> "a/c": the dot segments of a merged path, removed as a browser does.
std::string remove_dot_segments(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t at = 0;
    const bool absolute = path.starts_with('/');
    if (absolute) at = 1;
    bool ends_in_folder = false;
    // Running until at equals the size yields the empty segment after a trailing slash, so "a/"
    // stays "a/".
    while (at <= path.size()) {
        auto slash = path.find('/', at);
        auto segment = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        // Only the last segment's value survives the loop, so "/a/b/.." keeps "a" and ends in a
        // folder, giving "/a/". A ".." at the top is dropped, so "/../x" gives "/x".
        ends_in_folder = segment == "." || segment == "..";
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    if (ends_in_folder && !out.ends_with('/')) out += '/';
    return out;
}

}  // namespace

std::string scheme_of(std::string_view address) {
    const auto colon = address.find(':');
    // "/a:b" has no scheme because it does not begin with a letter, and "a/b:c" has none because
    // '/' is not a scheme character.
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(address[0])) return {};
    std::string scheme;
    for (char c : address.substr(0, colon)) {
        if (!is_scheme_char(c)) return {};
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return scheme;
}

Error refused_redirect(std::string_view scheme) {
    return Error{std::string(refused_prefix) + std::string(scheme) + std::string(refused_suffix),
                 ErrorKind::refused_redirect};
}

bool is_refused_redirect(const Error& error) { return error.kind == ErrorKind::refused_redirect; }

std::optional<std::string> resolve_location(std::string_view base, std::string_view reference) {
    reference = without_fragment(reference);
    if (!scheme_of(reference).empty()) return std::string(reference);

    base = without_fragment(base);
    const auto scheme = scheme_of(base);
    if (scheme.empty() || base.substr(scheme.size() + 1, 2) != "//") return std::nullopt;
    const auto authority_start = scheme.size() + 3;
    const auto path_start = std::min(base.find_first_of("/?", authority_start), base.size());
    const auto origin = base.substr(0, path_start);  // "https://host:port"
    const auto query_start = std::min(base.find('?', path_start), base.size());
    const auto base_path = base.substr(path_start, query_start - path_start);

    if (reference.starts_with("//")) return scheme + ":" + std::string(reference);
    if (reference.empty()) return std::string(base);
    if (reference.starts_with('?')) return std::string(origin) + std::string(base_path) + std::string(reference);

    const auto reference_query = std::min(reference.find('?'), reference.size());
    std::string path;
    if (reference.starts_with('/')) {
        path = reference.substr(0, reference_query);
    } else {
        // Relative to the folder of the address that answered.
        const auto folder_end = base_path.rfind('/');
        path = (folder_end == std::string_view::npos ? std::string("/")
                                                     : std::string(base_path.substr(0, folder_end + 1))) +
               std::string(reference.substr(0, reference_query));
    }
    return std::string(origin) + remove_dot_segments(path) + std::string(reference.substr(reference_query));
}

}  // namespace quorvel::http
