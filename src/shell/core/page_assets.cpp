/*
 * Finds a built-in asset by exact path with a linear scan, and decompresses it with Brotli's
 * one-shot decoder into a buffer sized from the recorded size.
 */
#include "shell/core/page_assets.hpp"

#include <brotli/decode.h>

namespace quorvel::shell {

const PageAsset* find_page_asset(std::string_view path) {
    for (const auto& asset : page_assets())
        if (asset.path == path) return &asset;
    return nullptr;
}

Result<std::string> decompress(const PageAsset& asset) {
    std::string bytes(asset.size, '\0');
    std::size_t decoded = bytes.size();
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    // A failed decode, or a byte count that differs from the recorded size, is reported as damage.
    if (BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded, out) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != asset.size)
        return fail("the built-in asset " + std::string(asset.path) + " is damaged");
    return bytes;
}

}  // namespace quorvel::shell
