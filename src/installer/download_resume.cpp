#include "installer/download_resume.hpp"

#include <charconv>

namespace quorvel::installer {
namespace {

// A decimal number that is the whole of `text`.
std::optional<std::uint64_t> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A header's value as it may be sent back: one line, no control characters.
bool fits_a_header(std::string_view value) {
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) return false;
    return !value.empty();
}

}  // namespace

std::string range_validator(const http::ResponseHead& head) {
    // A weak ETag may not be used in If-Range: the server would have to treat it as a change.
    if (head.etag.starts_with('"') && fits_a_header(head.etag)) return head.etag;
    if (fits_a_header(head.last_modified)) return head.last_modified;
    return {};
}

std::optional<ContentRange> parse_content_range(std::string_view text) {
    constexpr std::string_view unit = "bytes ";
    if (!text.starts_with(unit)) return std::nullopt;
    text.remove_prefix(unit.size());
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    const auto first = whole_number(text.substr(0, dash));
    const auto last = whole_number(text.substr(dash + 1, slash - dash - 1));
    const auto total = whole_number(text.substr(slash + 1));
    if (!first || !last || !total || *last < *first || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}

std::string kept_download_text(const KeptDownload& kept) { return kept.address + "\n" + kept.validator + "\n"; }

std::optional<KeptDownload> parse_kept_download(std::string_view text) {
    const auto first_end = text.find('\n');
    if (first_end == std::string_view::npos || !text.ends_with('\n')) return std::nullopt;
    KeptDownload kept{std::string(text.substr(0, first_end)),
                      std::string(text.substr(first_end + 1, text.size() - first_end - 2))};
    if (kept.address.empty() || kept.validator.empty() || kept.validator.find('\n') != std::string::npos)
        return std::nullopt;
    return kept;
}

}  // namespace quorvel::installer
