/*
 * Turns a name into one URL path segment and back. Encoding escapes everything outside the
 * unreserved set, while decoding also accepts the segment punctuation unescaped and refuses
 * anything else.
 */
#include "server_contract/percent_encoding.hpp"

namespace quorvel::server_contract {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_segment_punctuation(char c) { return std::string_view("!$&'()*+,;=:@").find(c) != std::string_view::npos; }

}  // namespace

// Spelled out rather than std::isalnum, whose answer for bytes above 0x7f follows the locale.
bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string percent_encode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        if (is_unreserved(c)) {
            out.push_back(c);
        } else {
            // The cast to unsigned char keeps bytes above 0x7f from going negative before the
            // shifts: 0xC3 gives "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

std::optional<std::string> percent_decode_segment(std::string_view segment) {
    std::string out;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%') {
            // A "%" needs two characters after it: "%4" or a trailing "%" fails, while "%41"
            // passes this check.
            if (i + 2 >= segment.size()) return std::nullopt;
            const int high = hex_value(segment[i + 1]), low = hex_value(segment[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%2F" yields "/", so a decoded segment can hold a separator.
            out.push_back(static_cast<char>(high * 16 + low));
            // This skips the two hex digits, and the loop's ++i then moves past the last one.
            i += 2;
        } else if (is_unreserved(segment[i]) || is_segment_punctuation(segment[i])) {
            out.push_back(segment[i]);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace quorvel::server_contract
