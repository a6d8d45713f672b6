// The client against real HTTPS peers on loopback (https_peer.hpp): the same cases for the
// libcurl half and, under wine, the WinHTTP half.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "https_peer.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::http {
namespace {

class HttpClient : public ::testing::Test {
protected:
    static std::string url(const std::string& path) { return test::https_peer().trusted + path; }
};

TEST_F(HttpClient, GetsBodyStatusAndContentTypeOverTlsTrustedThroughTheExtraCa) {
    auto response = get(url("/a.json"));
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "{\"x\":1}");
    EXPECT_EQ(response->content_type, "application/json; charset=utf-8");
    EXPECT_FALSE(response->body_error);
}

TEST_F(HttpClient, ErrorStatusIsAResponseWithoutBody) {
    auto response = get(url("/missing"));
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(reason_phrase(response->status), "Not Found");
    EXPECT_EQ(response->body, "");
    EXPECT_FALSE(response->body_error);
}

TEST_F(HttpClient, CertificateFromAnotherAuthorityGivesNoResponse) {
    auto response = get(test::https_peer().untrusted + "/a.json");
    ASSERT_FALSE(response) << "status " << response->status;
    EXPECT_FALSE(response.error().text.empty());
    auto streamed = get_streaming(test::https_peer().untrusted + "/a.json", {});
    ASSERT_FALSE(streamed) << "status " << streamed->status;
}

TEST_F(HttpClient, BrokenOffBodyIsABodyError) {
    auto response = get(url("/short"));
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body_error);
}

// A peer that accepts and sends nothing, before or after its headers, is given up on after the
// stall time, however long the transfer may otherwise take.
TEST_F(HttpClient, SilentPeerIsGivenUp) {
    auto hung = get(url("/hung"));
    ASSERT_FALSE(hung) << "status " << hung->status;
    EXPECT_FALSE(hung.error().text.empty());

    bool told = false;
    std::string received;
    StreamHandlers handlers{.on_response =
                                [&](long status, std::optional<std::uint64_t> length) {
                                    told = status == 200 && length == 100u;
                                    return true;
                                },
                            .on_data = [&](std::span<const char> piece) -> Result<> {
                                received.append(piece.data(), piece.size());
                                return {};
                            }};
    auto stalled = get_streaming(url("/stalled"), handlers);
    ASSERT_TRUE(stalled) << stalled.error().text;
    EXPECT_TRUE(told);
    EXPECT_EQ(stalled->status, 200);
    EXPECT_EQ(received, "");
    EXPECT_TRUE(stalled->body_error);
}

TEST_F(HttpClient, SmallDocumentBodyIsBoundedWhetherItsLengthIsAnnouncedOrNot) {
    const GetLimits limits{.max_body = 1000};
    struct Case {
        const char* path;
        bool accepted;
    } cases[] = {{"/1000", true}, {"/1001", false}, {"/chunked-1000", true}, {"/chunked-1001", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto response = get(url(c.path), limits);
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->status, 200);
        if (c.accepted) {
            EXPECT_FALSE(response->body_error);
            EXPECT_EQ(response->body, std::string(1000, 'x'));
        } else {
            ASSERT_TRUE(response->body_error);
            EXPECT_EQ(response->body_error->text, "the response body is larger than 1000 bytes");
            EXPECT_EQ(response->body, "");
        }
    }
}

TEST_F(HttpClient, ByDefaultABodyOverFourMebibytesIsRefused) {
    auto response = get(url("/big"));
    ASSERT_TRUE(response) << response.error().text;
    ASSERT_TRUE(response->body_error);
    EXPECT_EQ(response->body_error->text, "the response body is larger than 4194304 bytes");
    EXPECT_EQ(response->body, "");
}

// A byte every 200 ms never looks like a stall; only the deadline ends the transfer.
TEST_F(HttpClient, TricklingBodyIsGivenUpAtTheDeadline) {
    auto response = get(url("/slow"), {.deadline = std::chrono::seconds(1)});
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->status, 200);
    ASSERT_TRUE(response->body_error);
    EXPECT_FALSE(response->body_error->text.empty());
}

TEST_F(HttpClient, RedirectsWithinHttpsAreFollowed) {
    for (const char* path : {"/moved-relative", "/moved-absolute"}) {
        SCOPED_TRACE(path);
        auto response = get(url(path));
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, "{\"x\":1}");
    }
}

TEST_F(HttpClient, RedirectToHttpIsRefusedAsSuch) {
    auto response = get(url("/moved-to-http"));
    ASSERT_FALSE(response) << "status " << response->status;
    EXPECT_EQ(response.error().text, "redirect to http refused");
    EXPECT_TRUE(is_refused_redirect(response.error()));
    auto streamed = get_streaming(url("/moved-to-http"), {});
    ASSERT_FALSE(streamed) << "status " << streamed->status;
    EXPECT_EQ(streamed.error().text, "redirect to http refused");
}

// A download taken up again sends its own headers and reads the validators and the range of the
// answer, through a redirect too.
TEST_F(HttpClient, RequestHeadersGoOutAndTheValidatorsAndRangeComeBack) {
    struct Case {
        std::string name, path;
        std::vector<std::string> sent;
        long status;
        std::string content_range, body;
    } cases[] = {
        {"no range", "/ranged", {}, 200, "", "0123456789"},
        {"range of the same file", "/ranged", {"Range: bytes=4-", "If-Range: \"v1\""}, 206, "bytes 4-9/10", "456789"},
        {"range by date",
         "/ranged",
         {"Range: bytes=7-", "If-Range: Tue, 01 Dec 2026 10:00:00 GMT"},
         206,
         "bytes 7-9/10",
         "789"},
        {"range of a file since changed", "/ranged", {"Range: bytes=4-", "If-Range: \"v0\""}, 200, "", "0123456789"},
        {"range after a redirect",
         "/moved-to-ranged",
         {"Range: bytes=9-", "If-Range: \"v1\""},
         206,
         "bytes 9-9/10",
         "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ResponseHead> head;
        std::string body;
        StreamHandlers handlers{.on_response = nullptr,
                                .on_data = [&](std::span<const char> piece) -> Result<> {
                                    body.append(piece.data(), piece.size());
                                    return {};
                                },
                                .on_head =
                                    [&](const ResponseHead& told) {
                                        head = told;
                                        return true;
                                    }};
        auto outcome = get_streaming(url(c.path), handlers, c.sent);
        ASSERT_TRUE(outcome) << outcome.error().text;
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, c.status);
        EXPECT_EQ(head->length, c.body.size());
        EXPECT_EQ(head->etag, "\"v1\"");
        EXPECT_EQ(head->last_modified, "Tue, 01 Dec 2026 10:00:00 GMT");
        EXPECT_EQ(head->content_range, c.content_range);
        EXPECT_EQ(body, c.body);
        EXPECT_FALSE(outcome->body_error);
    }
}

// Each request, small or streamed, is made with the program's options as they stand when it
// starts: the same peer is refused once they no longer name the test CA, and trusted again after.
TEST_F(HttpClient, EachRequestIsMadeWithTheProgramsOptionsOfItsStart) {
    const std::string address = url("/a.json");  // the peer, and the options that trust it
    const ClientOptions trusting = client_options();
    ClientOptions without_ca = trusting;
    without_ca.extra_ca_file.clear();
    const auto answered = [&] { return std::pair(get(address).has_value(), get_streaming(address, {}).has_value()); };

    ASSERT_EQ(answered(), std::pair(true, true));
    test::use_client_options(without_ca);
    const auto refused = answered();
    test::use_client_options(trusting);
    EXPECT_EQ(refused, std::pair(false, false)) << "the test CA was trusted without the options naming it";
    EXPECT_EQ(answered(), std::pair(true, true));
}

}  // namespace
}  // namespace quorvel::http
