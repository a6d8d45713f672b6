/*
 * Checks how a redirect's Location header becomes the next address, and how an address's scheme is
 * read. resolve_location gets one base with a port, a query and a fragment. Each form of reference
 * must yield the expected address: absolute, scheme-relative, rooted path, relative path with dot
 * segments, query only, and empty. A base without a scheme yields no address. A refusal error is
 * then told apart from plain text that reads the same.
 */
#include <gtest/gtest.h>

#include <string>

#include "http/http_client.hpp"
#include "http/redirect.hpp"

namespace quorvel::http {
namespace {

// Where a Location header leads, read against the address that answered with it.
TEST(RedirectLocation, ResolvesEveryFormAgainstTheAddressThatAnswered) {
    // The base's fragment is never kept: even the empty reference returns the base with its query
    // but without #top, and '..' segments stop at the root.
    const std::string base = "https://Host:8443/packs/one/list.txt?x=1#top";
    struct Case {
        std::string reference, expected;
    } cases[] = {
        {"https://other.example/a", "https://other.example/a"},
        {"HTTP://other.example/a#f", "HTTP://other.example/a"},
        {"//cdn.example/b", "https://cdn.example/b"},
        {"/moved/primermod.zip", "https://Host:8443/moved/primermod.zip"},
        {"next.zip?v=2", "https://Host:8443/packs/one/next.zip?v=2"},
        {"../two/./a.zip", "https://Host:8443/packs/two/a.zip"},
        {"../../../../a", "https://Host:8443/a"},
        {"..", "https://Host:8443/packs/"},
        {"?y=2", "https://Host:8443/packs/one/list.txt?y=2"},
        {"", "https://Host:8443/packs/one/list.txt?x=1"},
        {"a:b/c?d=e:f", "a:b/c?d=e:f"},
        {"./a:b", "https://Host:8443/packs/one/a:b"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(resolve_location(base, c.reference), c.expected);
    }
    EXPECT_EQ(resolve_location("https://host", "a"), "https://host/a");
    EXPECT_EQ(resolve_location("no-scheme/a", "b"), std::nullopt);
}

TEST(RedirectLocation, SchemeIsReadCaseBlindAndOnlyWhereOneIsWritten) {
    EXPECT_EQ(scheme_of("HTTP://a/"), "http");
    EXPECT_EQ(scheme_of("https://a/"), "https");
    EXPECT_EQ(scheme_of("/path?q=a:b"), "");
    EXPECT_EQ(scheme_of("1x:y"), "");
    EXPECT_TRUE(is_refused_redirect(refused_redirect("ftp")));
    EXPECT_EQ(refused_redirect("ftp").text, "redirect to ftp refused");
    // Told by its kind, not its words: a server's own text that reads the same is no refusal.
    EXPECT_FALSE(is_refused_redirect(Error{"redirect to ftp refused"}));
}

}  // namespace
}  // namespace quorvel::http
