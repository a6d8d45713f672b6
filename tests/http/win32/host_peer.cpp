// Under wine the test program cannot serve TLS itself: tests/http/peer runs on the host beside
// it (started by with-https-peer) and hands over its ports and the test CA's file through the
// environment.
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "https_peer.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {
namespace {

std::string required_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set: run this program through with-https-peer");
    return value;
}

}  // namespace

const HttpsPeer& https_peer() {
    static const HttpsPeer peer = [] {
        std::istringstream ports(required_variable("QUORVEL_TEST_HTTPS_PEER"));
        int trusted = 0, untrusted = 0;
        if (!(ports >> trusted >> untrusted)) throw std::runtime_error("QUORVEL_TEST_HTTPS_PEER is not two ports");
        http::ClientOptions options;
        options.extra_ca_file = required_variable("QUORVEL_TEST_CA_FILE");
        options.stall_timeout = peer_stall_timeout;
        options.minimum_rate_window = peer_stall_timeout;
        use_client_options(std::move(options));
        return HttpsPeer{"https://localhost:" + std::to_string(trusted),
                         "https://localhost:" + std::to_string(untrusted)};
    }();
    return peer;
}

}  // namespace quorvel::test
