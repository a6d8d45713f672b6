#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "support/https_server.hpp"

namespace quorvel::app {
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

TEST_F(HttpClient, SmallDocumentBodyIsBoundedWhetherItsLengthIsAnnouncedOrNot) {
    const http::GetLimits limits{.max_body = 1000};
    struct Case {
        const char* name;
        test::Route route;
        bool accepted;
    } cases[] = {
        {"announced, at the bound", {.body = std::string(1000, 'x')}, true},
        {"announced, one byte over", {.body = std::string(1001, 'x')}, false},
        {"chunked, at the bound", {.body = std::string(1000, 'x'), .chunked = true}, true},
        {"chunked, one byte over", {.body = std::string(1001, 'x'), .chunked = true}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/doc", c.route);
        auto response = http::get(server.base_url() + "/doc", limits);
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->status, 200);
        if (c.accepted) {
            EXPECT_FALSE(response->body_error);
            EXPECT_EQ(response->body, c.route.body);
        } else {
            ASSERT_TRUE(response->body_error);
            EXPECT_EQ(response->body_error->text, "the response body is larger than 1000 bytes");
            EXPECT_EQ(response->body, "");
        }
    }
}

TEST_F(HttpClient, ByDefaultABodyOverFourMebibytesIsRefused) {
    server.route_generated("/big", 4 * 1024 * 1024 + 1, "text/plain",
                           [](std::uint64_t, std::size_t size, char* out) { std::fill_n(out, size, 'x'); });
    auto response = http::get(server.base_url() + "/big");
    ASSERT_TRUE(response) << response.error().text;
    ASSERT_TRUE(response->body_error);
    EXPECT_EQ(response->body_error->text, "the response body is larger than 4194304 bytes");
    EXPECT_EQ(response->body, "");
}

// A byte every 200 ms never looks like a stall; only the deadline ends the transfer.
TEST_F(HttpClient, TricklingBodyIsGivenUpAtTheDeadline) {
    server.route("/slow", {.body = std::string(100, 'x'), .pace = std::chrono::milliseconds(200)});
    auto response = http::get(server.base_url() + "/slow", {.deadline = std::chrono::seconds(1)});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status, 200);
    ASSERT_TRUE(response->body_error);
    EXPECT_FALSE(response->body_error->text.empty());
}

TEST_F(HttpClient, RedirectToHttpIsRefusedAsSuch) {
    server.route("/moved", {.status = 301, .headers = {"Location: http://localhost:" + std::to_string(server.port()) + "/a"}});
    auto response = http::get(server.base_url() + "/moved");
    ASSERT_FALSE(response) << "status " << response->status;
    EXPECT_EQ(response.error().text, "redirect to http refused");
    auto streamed = http::get_streaming(server.base_url() + "/moved", {});
    ASSERT_FALSE(streamed) << "status " << streamed->status;
    EXPECT_EQ(streamed.error().text, "redirect to http refused");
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
        // Labels the Web names besides those, matched case-blind and trimmed, through the system's
        // converters; what does not decode is U+FFFD and reading goes on with the next byte.
        {"\xa4", "text/plain; charset=ISO-8859-15", "\xe2\x82\xac"},
        {"\xcf\xf0\xe8", "text/plain; charset=\" CP1251\t\"", "\xd0\x9f\xd1\x80\xd0\xb8"},
        {"\xf0", "text/plain; charset=koi8-r", "\xd0\x9f"},
        {"\x82\xa0\x5c", "text/plain; charset=Shift_JIS", "\xe3\x81\x82\\"},
        {"\x82 a\x82", "text/plain; charset=sjis", "\xef\xbf\xbd a\xef\xbf\xbd"},
        {"\xc4\xe3", "text/plain; charset=gb2312", "\xe4\xbd\xa0"},
        {"\xb0\xa1", "text/plain; charset=euc-kr", "\xea\xb0\x80"},
        {"\x1b$B$\"\x1b(B", "text/plain; charset=iso-2022-jp", "\xe3\x81\x82"},
        {"\xa1\xd2", "text/plain; charset=iso-8859-6", "\xef\xbf\xbd\xd8\xb2"},
        {"a\x80", "text/plain; charset=x-user-defined", "a\xef\x9e\x80"},
        {"abc", "text/plain; charset=iso-2022-kr", "\xef\xbf\xbd"},
        {"\x00" "a", "text/plain; charset=utf-16be", "\x00" "a"},
        {"caf\xe9", "text/plain; charset=x-unknown", "caf\xef\xbf\xbd"},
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
}  // namespace quorvel::app
