#include <gtest/gtest.h>

#include "shell/core/page_location.hpp"

namespace quorvel::shell {
namespace {

TEST(PageLocation, OnlyAddressesOnThePagesOwnOriginCount) {
    struct Case {
        std::string_view origin;
        std::string_view uri;
        bool on_origin;
    } cases[] = {
        {built_in_page.origin, "quorvel://app/index.html", true},
        {built_in_page.origin, "quorvel://app", true},
        {built_in_page.origin, "quorvel://application/index.html", false},
        {built_in_page.origin, "https://app/index.html", false},
        {dev_server_page.origin, "http://localhost:1420/", true},
        {dev_server_page.origin, "http://localhost:1420/assets/index.js?x=1", true},
        {dev_server_page.origin, "http://localhost:14200/", false},
        {dev_server_page.origin, "http://localhost:1421/", false},
        {dev_server_page.origin, "http://localhost/", false},
        {dev_server_page.origin, "https://localhost:1420/", false},
        {dev_server_page.origin, "http://localhost:1420.example.org/", false},
        {dev_server_page.origin, "http://localhost:1420@example.org/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(is_on_origin(c.uri, c.origin), c.on_origin);
    }
    for (const auto& page : {built_in_page, dev_server_page}) {
        SCOPED_TRACE(page.start_address);
        EXPECT_TRUE(is_on_origin(page.start_address, page.origin));
    }
}

// The web view's script allow-list ignores ports: a pattern naming one never matches, and the
// development page would get no bridge.
TEST(PageLocation, ScriptAllowListNamesTheHostWithoutItsPort) {
    EXPECT_EQ(allow_list_pattern(dev_server_page.origin), "http://localhost/*");
    EXPECT_EQ(allow_list_pattern(built_in_page.origin), "quorvel://app/*");
}

}  // namespace
}  // namespace quorvel::shell
