#pragma once
#include <string>
#include <string_view>

// The text half of HTTP: status phrases and bodies decoded to UTF-8.
namespace quorvel::http {

/// "Not Found" for 404; "<unknown status code>" for a code without a standard phrase.
std::string reason_phrase(long status);

/// The body as UTF-8, decoded in the charset the content type declares (UTF-8 when none);
/// malformed sequences become U+FFFD.
std::string decode_text(std::string_view bytes, std::string_view content_type);

}  // namespace quorvel::http
