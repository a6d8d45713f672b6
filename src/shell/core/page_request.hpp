#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::shell {

/// What the page scheme answers one request with.
struct PageResponse {
    int status;                  // 200 or 404
    std::string_view reason;     // "OK" or "Not Found"
    std::string_view mime_type;  // the asset's type; "text/plain" for 404
    std::string body;            // the asset's bytes; empty for 404
};

/// The answer for a path on the page scheme ("/index.html"): the built-in asset at exactly this
/// path, or 404 with an empty body for any other path (and for an asset that does not decompress).
PageResponse answer_page_request(std::string_view path);

/// The path of an address on the built-in page, without query or fragment
/// ("quorvel://app/assets/a.js?v=1" gives "/assets/a.js"); nothing for an address elsewhere.
std::optional<std::string> page_path_of(std::string_view uri);

}  // namespace quorvel::shell
