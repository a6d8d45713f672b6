/*
 * Parses semantic-version text into a SemanticVersion and orders two versions by precedence.
 * parse_semantic_version peels the text from the right: first the build metadata after the first
 * '+', then the pre-release identifiers after the first '-' of what remains, then exactly three
 * dot-separated numbers. Any broken rule gives one refusal that quotes the whole text.
 * compare_precedence hands pre-release parts to compare_identifier, which relies on the parser
 * having refused numeric identifiers with leading zeros.
 */
#include "update/semantic_version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace quorvel::update {
namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

// A numeric identifier: digits without a leading zero, fitting 64 bits.
bool read_number(std::string_view s, std::uint64_t& out) {
    // "0" passes but "01" does not; from_chars then refuses anything above 2^64-1 as out of range,
    // so "18446744073709551616" fails.
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return error == std::errc() && end == s.data() + s.size();
}

// Keeps empty pieces: "1..2" gives "1", "", "2", and "" gives one empty piece, so empty
// identifiers reach is_identifier and are refused there.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// Numeric against numeric compares by value: "9" < "10" because one character is fewer than two. A
// numeric identifier sorts below any alphanumeric one, and two alphanumeric ones compare bytewise,
// so "Beta" < "alpha".
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool a_numeric = is_digits(a), b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // No leading zeros, so the longer number is the larger one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    auto refuse = [&] {
        std::string quoted(1, '"');
        quoted.append(text).append("\" is not a semantic version");
        return fail(std::move(quoted));
    };
    std::string_view rest = text;
    SemanticVersion version;
    // The build is cut off first, so a '-' inside it, as in "1.0.0+build-7", is not taken for a
    // pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        std::string_view build = rest.substr(plus + 1);
        for (auto part : split(build, '.'))
            if (!is_identifier(part)) return refuse();
        version.build = std::string(build);
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto part : split(rest.substr(dash + 1), '.')) {
            std::uint64_t ignored;
            // Alphanumeric identifiers such as "0a" may start with a zero. Purely numeric ones
            // such as "01" may not, and they must fit 64 bits.
            if (!is_identifier(part) || (is_digits(part) && !read_number(part, ignored))) return refuse();
            version.pre_release.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    auto numbers = split(rest, '.');
    if (numbers.size() != 3 || !read_number(numbers[0], version.major) || !read_number(numbers[1], version.minor) ||
        !read_number(numbers[2], version.patch))
        return refuse();
    return version;
}

std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
    bool a_release = a.pre_release.empty(), b_release = b.pre_release.empty();
    // With equal numbers, a release outranks any pre-release of it: 1.0.0 > 1.0.0-rc.1.
    if (a_release || b_release) {
        if (a_release == b_release) return std::strong_ordering::equal;
        return a_release ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i)
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    // When every shared identifier is equal, the longer list wins: 1.0.0-alpha < 1.0.0-alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace quorvel::update
