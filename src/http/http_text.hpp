#pragma once
#include <string>
#include <string_view>

// The text half of HTTP: status phrases, bodies decoded to UTF-8 and path segments encoded.
namespace quorvel::http {

/// "Not Found" for 404; "<unknown status code>" for a code without a standard phrase.
std::string reason_phrase(long status);

/// The body as UTF-8, decoded in the charset the content type declares (UTF-8 when none);
/// malformed sequences become U+FFFD.
std::string decode_text(std::string_view bytes, std::string_view content_type);

/// Percent-encodes `text` as one URL path segment: only RFC 3986 unreserved characters stay.
std::string encode_path_segment(std::string_view text);

}  // namespace quorvel::http
