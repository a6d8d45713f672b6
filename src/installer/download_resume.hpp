#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_client.hpp"

namespace quorvel::installer {

/// What an If-Range may name the served file by: its ETag when that is a strong one, else its
/// Last-Modified date; empty when it has neither, and then a broken download starts again from zero.
std::string range_validator(const http::ResponseHead& head);

/// "bytes FIRST-LAST/TOTAL" of a 206 answer.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
    bool operator==(const ContentRange&) const = default;
};
/// Nothing for any other form (an unknown total "*", "bytes */100", LAST before FIRST or past TOTAL).
std::optional<ContentRange> parse_content_range(std::string_view text);

/// Which download the partial archive kept in the instance folder belongs to: it is taken up only
/// for the same address, and asked for only as that validator's file.
struct KeptDownload {
    std::string address;
    std::string validator;
    bool operator==(const KeptDownload&) const = default;
};
/// Two lines, the address and the validator, each ended by a line feed.
std::string kept_download_text(const KeptDownload& kept);
/// Nothing unless the text is exactly what `kept_download_text` writes, with both lines non-empty.
std::optional<KeptDownload> parse_kept_download(std::string_view text);

}  // namespace quorvel::installer
