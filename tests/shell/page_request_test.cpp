/*
 * Checks how the shell serves its built-in page. This test program defines page_assets(), a table
 * of Brotli-compressed files with their paths, types and decoded sizes. answer_page_request looks
 * a path up in that table, while page_path_of turns a page address into such a path or refuses it.
 * The table holds one asset that cannot be decoded, to show that a failed decode gives a 404
 * rather than partial content.
 */
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/core/page_assets.hpp"
#include "shell/core/page_request.hpp"

namespace quorvel::shell {
namespace {

const std::string index_text = "<!doctype html><meta charset=\"UTF-8\"><title>Quorvel Launcher</title>\n";
const std::string script_text = "export const greeting = 'Ha llegado el momento de jugar';\n";

// The buffer starts at the library's worst-case size and is cut to the size written. A failed
// compression is reported through EXPECT rather than thrown.
std::vector<unsigned char> compressed(const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()));
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

}  // namespace

// This test program's built-in page, made the way the build makes it: Brotli-compressed files.
std::span<const PageAsset> page_assets() {
    // The compressed data sits in statics, so the spans in the table below stay valid after the
    // call returns.
    static const auto index = compressed(index_text);
    static const auto script = compressed(script_text);
    // A few bytes that are not a valid compressed stream, declared with a decoded size they cannot
    // yield.
    static const unsigned char damaged[] = {0x1b, 0xff, 0x00, 0x42};
    static const PageAsset assets[] = {
        {"/index.html", "text/html", index, index_text.size()},
        {"/assets/app.js", "text/javascript", script, script_text.size()},
        {"/assets/damaged.css", "text/css", damaged, 40},
    };
    return assets;
}

namespace {

// Lookup is by exact, case-sensitive path with no clean-up, so a trailing "/", upper case or a
// ".." part all miss. Every miss answers 404 "Not Found" with type text/plain and an empty body.
TEST(PageRequests, AnAssetsExactPathGetsItsBytesAndTypeAndAnythingElse404) {
    struct Case {
        std::string_view path;
        int status;
        std::string_view mime_type;
        std::string body;
    } cases[] = {
        {"/index.html", 200, "text/html", index_text},
        {"/assets/app.js", 200, "text/javascript", script_text},
        {"/", 404, "text/plain", ""},
        {"", 404, "text/plain", ""},
        {"/index.html/", 404, "text/plain", ""},
        {"/INDEX.HTML", 404, "text/plain", ""},
        {"/assets/../index.html", 404, "text/plain", ""},
        // A damaged asset is not served half-decoded.
        {"/assets/damaged.css", 404, "text/plain", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PageResponse answer = answer_page_request(c.path);
        EXPECT_EQ(answer.status, c.status);
        // The reason phrase follows the status: "OK" for 200 and "Not Found" for the rest.
        EXPECT_EQ(answer.reason, c.status == 200 ? "OK" : "Not Found");
        EXPECT_EQ(answer.mime_type, c.mime_type);
        EXPECT_EQ(answer.body, c.body);
    }
}

// Only the quorvel scheme with a host of exactly "app" is accepted. The query and fragment are
// dropped, and an empty path becomes "/".
TEST(PageRequests, OnlyAddressesOnTheBuiltInPageHaveAPagePath) {
    struct Case {
        std::string_view uri;
        std::optional<std::string> path;
    } cases[] = {
        {"quorvel://app/index.html", "/index.html"},
        {"quorvel://app/assets/index-5N0GgQ6u.js?v=2", "/assets/index-5N0GgQ6u.js"},
        {"quorvel://app/index.html#top", "/index.html"},
        {"quorvel://app", "/"},
        {"quorvel://app/", "/"},
        {"quorvel://application/index.html", std::nullopt},
        {"quorvel://app.example.org/index.html", std::nullopt},
        {"https://app/index.html", std::nullopt},
        {"http://localhost:1420/index.html", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(page_path_of(c.uri), c.path);
    }
}

}  // namespace
}  // namespace quorvel::shell
