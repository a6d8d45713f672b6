/*
 * Tests the HTTPS preview server against a folder built in a temporary tree. The fixture writes
 * one JSON file inside the served folder and one file beside it, starts the server on that folder
 * with the test certificates, and each test fetches through the http client at an address built
 * from the server's port. One test streams a large, mostly zero archive while sampling the
 * process's allocated bytes, then asks for a byte range. The other walks a table of paths,
 * including percent-encoded escapes, and checks which ones are served.
 */
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "http/http_client.hpp"
#include "serve_site.hpp"
#include "served_certificates.hpp"
#include "site_fixture.hpp"

namespace quorvel::test {
namespace {

// The bytes this process holds allocated now, the server's among them (it runs on a thread of
// this test). Read from the allocator itself, so freed memory an allocator keeps back (the address
// sanitizer's quarantine) does not count.
std::uint64_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Bytes handed out from the heap arenas plus those in separately mapped blocks; both count
    // toward what the server holds for a download.
    return info.uordblks + info.hblkhd;
#endif
}

class ServedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        write_bytes(out / "launchs" / "demo.json", R"({"mode":"fixed"})");
        // Sits one level above the served folder, so the escape cases in
        // OnlyFilesInsideTheTreeAreServed have a real file to reach if the server let them
        // through.
        write_bytes(root.path / "outside.txt", "not the site's");
        // Port 0 is passed and the real port is read back from the server in address; the result
        // must be checked before it is moved into server.
        auto started = site::SiteServer::start(out, 0, served_certificates(), {});
        ASSERT_TRUE(started) << started.error().text;
        server = std::move(*started);
    }

    std::string address(const std::string& path) const {
        return "https://localhost:" + std::to_string(server->port()) + path;
    }

    TempFolder root;
    fs::path out = root.path / "out";
    std::unique_ptr<site::SiteServer> server;
};

// A modpack of gigabytes must not cost the preview server its size in memory for each download,
// and a download taken up again asks for a range.
TEST_F(ServedFiles, AnArchiveIsReadInPiecesAndARangeIsAnsweredFromIt) {
    // 256 << 20 is 256 MiB; the allowed growth below is 64 MiB, a quarter of it, so a server that
    // holds the whole file in memory fails.
    constexpr std::uint64_t size = 256ull << 20;
    const fs::path archive = out / "Pack" / "1.0" / "act.zip";
    fs::create_directories(archive.parent_path());
    {
        std::ofstream file(archive, std::ios::binary);
        // The marker lands at bytes 100 to 111, which the range request below asks for;
        // resize_file then pads the file with zero bytes up to size.
        file.seekp(100);
        file << "range-marker";
    }
    fs::resize_file(archive, size);

    const std::uint64_t allocated_before = allocated_bytes();
    std::uint64_t most_allocated = allocated_before;
    std::uint64_t received = 0;
    auto whole = http::get_streaming(address("/Pack/1.0/act.zip"),
                                     {.on_response = [](long, std::optional<std::uint64_t>) { return true; },
                                      .on_data = [&](std::span<const char> piece) -> Result<> {
                                          received += piece.size();
                                          // Sampled on every piece while the download runs, so the
                                          // peak is caught and not only the level left after it
                                          // ends.
                                          most_allocated = std::max(most_allocated, allocated_bytes());
                                          return {};
                                      }});
    ASSERT_TRUE(whole) << whole.error().text;
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->content_type, "application/zip");
    EXPECT_EQ(received, size);
    EXPECT_LT(most_allocated - allocated_before, std::uint64_t{64} << 20);

    std::string ranged;
    // Both ends of an HTTP byte range are inclusive: 100-111 is 12 bytes, the length of
    // range-marker.
    const std::string range[] = {"Range: bytes=100-111"};
    auto part = http::get_streaming(address("/Pack/1.0/act.zip"),
                                    {.on_response = [](long, std::optional<std::uint64_t>) { return true; },
                                     .on_data = [&](std::span<const char> piece) -> Result<> {
                                         ranged.append(piece.data(), piece.size());
                                         return {};
                                     }},
                                    range);
    ASSERT_TRUE(part) << part.error().text;
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(ranged, "range-marker");
}

TEST_F(ServedFiles, OnlyFilesInsideTheTreeAreServed) {
    struct Case {
        std::string path;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {"/launchs/demo.json", 200, R"({"mode":"fixed"})"},
        {"/launchs/./demo.json", 200, R"({"mode":"fixed"})"},
        {"/launchs/missing.json", 404, ""},
        {"/launchs/", 404, ""},
        {"/%2e%2e/outside.txt", 404, ""},
        {"/launchs/%2e%2e/%2e%2e/outside.txt", 404, ""},
        {"/launchs%5c..%5c..%5coutside.txt", 404, ""},
    };
    // A transport failure stops the loop at that path, while a wrong status fails only that case
    // and the rest still run.
    for (const auto& c : cases) {
        auto got = http::get(address(c.path));
        ASSERT_TRUE(got) << c.path << ": " << got.error().text;
        EXPECT_EQ(got->status, c.status) << c.path;
        // Bodies and types are checked only for served files; a 404's body is not compared.
        if (c.status == 200) {
            EXPECT_EQ(got->body, c.body) << c.path;
            EXPECT_EQ(got->content_type, "application/json") << c.path;
        }
    }
}

}  // namespace
}  // namespace quorvel::test
