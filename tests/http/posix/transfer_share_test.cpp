// libcurl's half keeps what one request learnt of a host for the next: a later request to the same
// host resumes the TLS session of an earlier one rather than making a full handshake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http_client.hpp"
#include "https_peer.hpp"
#include "support/https_server.hpp"

namespace quorvel::http {
namespace {

TEST(TransferShare, ALaterRequestToTheSameHostResumesItsTlsSession) {
    (void)test::https_peer();  // installs the client's options: the test CA is trusted
    test::HttpsServer first, second;
    for (auto* server : {&first, &second}) server->route("/p.json", {200, "{}"});

    // Sessions belong to a host and port: the other server's first request starts afresh.
    const struct {
        test::HttpsServer* server;
        bool resumed;
    } requests[] = {{&first, false}, {&first, true}, {&second, false}, {&first, true}, {&second, true}};
    std::vector<bool> seen_first, seen_second;
    for (const auto& r : requests) {
        auto response = get(r.server->base_url() + "/p.json");
        ASSERT_TRUE(response) << response.error().text;
        (r.server == &first ? seen_first : seen_second).push_back(r.resumed);
    }
    EXPECT_EQ(first.resumed_sessions(), seen_first);
    EXPECT_EQ(second.resumed_sessions(), seen_second);
}

}  // namespace
}  // namespace quorvel::http
