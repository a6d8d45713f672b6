#pragma once
#include <optional>
#include <string>
#include <string_view>

// How a name becomes one segment of an address's path, and back: the launcher encodes a key into
// its profile's address this way, and the makers' tool the folders its `web` addresses name.

namespace quorvel::server_contract {

/// The RFC 3986 unreserved characters: ASCII letters and digits, "-", ".", "_" and "~".
bool is_unreserved(char c);

/// `text` as one path segment: every byte outside the unreserved set as "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

/// One path segment decoded: "%XX" (either case) gives its byte; unreserved characters and those
/// RFC 3986 allows in a segment as they are ("!$&'()*+,;=:@") stand for themselves. Nothing when a
/// "%" lacks its two hex digits or a character needs encoding ("/", "?", "#", a blank, non-ASCII).
std::optional<std::string> percent_decode_segment(std::string_view segment);

}  // namespace quorvel::server_contract
