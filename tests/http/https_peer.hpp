#pragma once
#include <chrono>
#include <string>

namespace quorvel::test {

/// The HTTPS servers the client tests talk to, both on 127.0.0.1 and serving the routes of
/// peer/routes.hpp: one with a certificate from the test CA, one with an impostor's.
struct HttpsPeer {
    std::string trusted;    // "https://localhost:<port>"
    std::string untrusted;  // the same for the impostor
};

/// A peer that stays silent this long is given up on in the client tests.
inline constexpr std::chrono::seconds peer_stall_timeout{2};

/// The program's peer, ready once per process; on the way the client's options are chosen: the
/// test CA trusted besides the system store, and `peer_stall_timeout`.
const HttpsPeer& https_peer();

}  // namespace quorvel::test
