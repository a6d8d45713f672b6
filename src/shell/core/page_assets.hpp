#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorvel::shell {

/// One of the page's files as built into the program: Brotli-compressed.
struct PageAsset {
    std::string_view path;       // as the web view asks for it: "/index.html"
    std::string_view mime_type;  // "text/html"
    std::span<const unsigned char> compressed;
    std::size_t size;  // once decompressed
};

/// The page's three files; defined in the source the build generates for each program.
std::span<const PageAsset> page_assets();

/// The asset served at exactly this path, or nullptr.
const PageAsset* find_page_asset(std::string_view path);

/// The asset's bytes, decompressed.
Result<std::string> decompress(const PageAsset& asset);

}  // namespace quorvel::shell
