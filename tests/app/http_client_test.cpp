#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/http_client.hpp"
#include "support/https_server.hpp"

namespace quorvel {
namespace {

class HttpClient : public ::testing::Test {
protected:
    void SetUp() override { http::set_extra_ca_file(test::test_certificates().ca_file); }
    test::HttpsServer server;
};

TEST_F(HttpClient, GetsBodyStatusAndContentTypeOverVerifiedTls) {
    server.route("/a.json", {200, "{\"x\":1}", "application/json; charset=utf-8"});
    auto response = http::get(server.base_url() + "/a.json");
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "{\"x\":1}");
    EXPECT_EQ(response->content_type, "application/json; charset=utf-8");
}

TEST_F(HttpClient, ErrorStatusIsAResponseWithoutBody) {
    auto response = http::get(server.base_url() + "/missing");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, "");
}

TEST_F(HttpClient, UntrustedCertificateGivesNoResponse) {
    http::set_extra_ca_file("");
    auto response = http::get(server.base_url() + "/a.json");
    ASSERT_FALSE(response);
    EXPECT_FALSE(response.error().text.empty());
}

TEST_F(HttpClient, BrokenOffBodyIsABodyError) {
    server.route("/short", {.status = 200, .body = "abc", .announced_length = 10});
    auto response = http::get(server.base_url() + "/short");
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->body_error.has_value());
}

TEST_F(HttpClient, PeerThatAcceptsAndNeverAnswersIsGivenUp) {
    server.route("/hung", {.status = 200, .body = "late", .before_answer = [] {
                               std::this_thread::sleep_for(std::chrono::seconds(4));
                           }});
    http::set_stall_timeout(std::chrono::seconds(1));
    auto response = http::get(server.base_url() + "/hung");
    http::set_stall_timeout(std::chrono::seconds(60));
    ASSERT_FALSE(response);
    EXPECT_FALSE(response.error().text.empty());
}

TEST(HttpText, DecodesDeclaredCharsetAndReplacesMalformedBytes) {
    struct Case {
        std::string bytes, content_type, expected;
    } cases[] = {
        {"caf\xc3\xa9", "", "caf\xc3\xa9"},
        {"caf\xe9", "text/plain; charset=ISO-8859-1", "caf\xc3\xa9"},
        {"caf\xe9", "text/plain; charset=\"latin1\"", "caf\xc3\xa9"},
        {"a\xff" "b", "application/json", "a\xef\xbf\xbd" "b"},
        {"\xe2\x82", "", "\xef\xbf\xbd"},
        {"\x80", "text/plain; charset=windows-1252", "\xe2\x82\xac"},
    };
    for (auto& c : cases) EXPECT_EQ(http::decode_text(c.bytes, c.content_type), c.expected) << c.content_type;
}

TEST(HttpText, ReasonPhrases) {
    EXPECT_EQ(http::reason_phrase(404), "Not Found");
    EXPECT_EQ(http::reason_phrase(599), "<unknown status code>");
}

TEST(HttpText, PathSegmentEncodingKeepsOnlyUnreserved) {
    EXPECT_EQ(http::encode_path_segment("abc-._~XYZ09"), "abc-._~XYZ09");
    EXPECT_EQ(http::encode_path_segment("../a b?c#d/\xc3\xa9"), "..%2Fa%20b%3Fc%23d%2F%C3%A9");
    EXPECT_EQ(http::encode_path_segment(""), "");
}

}  // namespace
}  // namespace quorvel
