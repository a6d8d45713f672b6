/*
 * Answers page-scheme requests from the built-in assets and extracts the path from an address on
 * the built-in page.
 */
#include "shell/core/page_request.hpp"

#include "shell/core/page_assets.hpp"
#include "shell/core/page_location.hpp"

namespace quorvel::shell {

PageResponse answer_page_request(std::string_view path) {
    if (const PageAsset* asset = find_page_asset(path))
        if (auto bytes = decompress(*asset)) return {200, "OK", asset->mime_type, std::move(*bytes)};
    return {404, "Not Found", "text/plain", {}};
}

std::optional<std::string> page_path_of(std::string_view uri) {
    if (!is_on_origin(uri, built_in_page.origin)) return std::nullopt;
    std::string_view path = uri.substr(built_in_page.origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    return path.empty() ? "/" : std::string(path);
}

}  // namespace quorvel::shell
