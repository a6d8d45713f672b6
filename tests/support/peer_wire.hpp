#pragma once
// How a test program under wine drives the HTTPS peer that runs on the host (tests/http/peer):
// each message is a list of fields, written as "<count>\n" and then, per field, "<size>\n" and its
// bytes, so bodies (ZIP archives) pass unchanged. Both ends include this file.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/https_server.hpp"

namespace quorvel::test::peer_wire {

using Fields = std::vector<std::string>;

inline std::string encode(const Fields& fields) {
    std::string out = std::to_string(fields.size()) + "\n";
    for (const auto& field : fields) out += std::to_string(field.size()) + "\n" + field;
    return out;
}

/// Reads one message through `read_exact(buffer, size)`, which fills all `size` bytes or fails;
/// nullopt when the connection ended or the message is malformed.
inline std::optional<Fields> decode(const std::function<bool(char*, std::size_t)>& read_exact) {
    auto number = [&]() -> std::optional<std::size_t> {
        std::size_t value = 0;
        for (int digits = 0;; ++digits) {
            char c = 0;
            if (!read_exact(&c, 1)) return std::nullopt;
            if (c == '\n' && digits > 0) return value;
            if (c < '0' || c > '9' || digits > 12) return std::nullopt;
            value = value * 10 + static_cast<std::size_t>(c - '0');
        }
    };
    auto count = number();
    if (!count) return std::nullopt;
    Fields fields;
    for (std::size_t i = 0; i < *count; ++i) {
        auto size = number();
        if (!size) return std::nullopt;
        std::string field(*size, '\0');
        if (*size > 0 && !read_exact(field.data(), *size)) return std::nullopt;
        fields.push_back(std::move(field));
    }
    return fields;
}

/// Sizes as one field, "1,2,3" ("" for none).
inline std::string joined_sizes(const std::vector<std::size_t>& sizes) {
    std::string text;
    for (const auto size : sizes) {
        if (!text.empty()) text += ',';
        text += std::to_string(size);
    }
    return text;
}

inline std::vector<std::size_t> split_sizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0; at < text.size();) {
        auto end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        sizes.push_back(std::stoull(text.substr(at, end - at)));
        at = end + 1;
    }
    return sizes;
}

/// Each request's header lines as one field, the lines joined by line feeds (no header line
/// holds one).
inline Fields joined_lines(const std::vector<std::vector<std::string>>& requests) {
    Fields fields;
    for (const auto& lines : requests) {
        std::string text;
        for (const auto& line : lines) {
            if (!text.empty()) text += '\n';
            text += line;
        }
        fields.push_back(std::move(text));
    }
    return fields;
}

inline std::vector<std::vector<std::string>> split_lines(const Fields& fields) {
    std::vector<std::vector<std::string>> requests;
    for (const auto& text : fields) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            auto end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        requests.push_back(std::move(lines));
    }
    return requests;
}

/// A route as fields, after `head` (the command and its server); `before_answer` travels as a
/// flag: the host asks the test program to run it (see "hooks").
inline Fields route_fields(Fields head, const std::string& path, const Route& route) {
    head.insert(head.end(), {path, std::to_string(route.status), route.body, route.content_type,
                             route.chunked ? "1" : "0", std::to_string(route.announced_length),
                             route.before_answer ? "1" : "0", route.cut_chunked ? "1" : "0", route.stall ? "1" : "0",
                             std::to_string(route.pace.count()), route.ranges ? "1" : "0", joined_sizes(route.cuts)});
    head.insert(head.end(), route.headers.begin(), route.headers.end());
    return head;
}

inline constexpr std::size_t route_field_count = 12;

/// The route in `fields` from `first` on (its path first); whether it asks for a hook.
struct DecodedRoute {
    std::string path;
    Route route;
    bool hooked = false;
};
inline std::optional<DecodedRoute> route_of(const Fields& fields, std::size_t first) {
    if (fields.size() < first + route_field_count) return std::nullopt;
    auto at = [&](std::size_t i) -> const std::string& { return fields[first + i]; };
    DecodedRoute decoded;
    decoded.path = at(0);
    decoded.route.status = std::stoi(at(1));
    decoded.route.body = at(2);
    decoded.route.content_type = at(3);
    decoded.route.chunked = at(4) == "1";
    decoded.route.announced_length = std::stoll(at(5));
    decoded.hooked = at(6) == "1";
    decoded.route.cut_chunked = at(7) == "1";
    decoded.route.stall = at(8) == "1";
    decoded.route.pace = std::chrono::milliseconds(std::stoll(at(9)));
    decoded.route.ranges = at(10) == "1";
    decoded.route.cuts = split_sizes(at(11));
    decoded.route.headers.assign(fields.begin() + static_cast<std::ptrdiff_t>(first + route_field_count), fields.end());
    return decoded;
}

}  // namespace quorvel::test::peer_wire
