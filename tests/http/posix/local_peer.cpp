// On POSIX the test program serves its peer itself, on two threads of its own.
#include "https_peer.hpp"
#include "peer/routes.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {

const HttpsPeer& https_peer() {
    static HttpsServer trusted;
    static HttpsServer untrusted(untrusted_certificates());
    static const HttpsPeer peer = [] {
        trust_test_ca(peer_stall_timeout);
        serve_client_test_routes(trusted);
        serve_client_test_routes(untrusted);
        return HttpsPeer{trusted.base_url(), untrusted.base_url()};
    }();
    return peer;
}

}  // namespace quorvel::test
