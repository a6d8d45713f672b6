#pragma once
#include <thread>

#include "support/https_server.hpp"

namespace quorvel::test {

/// Lets a test program under wine make and drive its own HTTPS servers on the host, through
/// support/peer_wire.hpp's messages on a plain loopback port:
///   {"server", "trusted"|"untrusted"}  -> {id, port}
///   {"route", id, <route fields>}      -> {"ok"}
///   {"requests", id}                   -> the paths requested so far
///   {"request_headers", id}            -> per request so far, its header lines joined by "\n"
///   {"close", id}                      -> {"ok"} once the server has ended
///   {"hooks", id}                      -> {"ok"}; this connection then carries {"hit", path} to the test program
///   before each answer of a route made with a hook, and waits for its {"done"}.
/// A connection's servers end with it, so a test program that dies leaves nothing behind.
class ControlServer {
public:
    ControlServer(const TestCertificates& trusted, const TestCertificates& untrusted);
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;
    int port() const { return port_; }

private:
    void serve(int fd);

    const TestCertificates& trusted_;
    const TestCertificates& untrusted_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};

}  // namespace quorvel::test
