#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A loopback TCP relay in front of the bench's HTTPS server that lets the server's bytes through
// no faster than a set rate, as a player's line would. TLS passes through it untouched, so the
// launcher and curl see the same server and certificate, only slower.

namespace quorvel::bench {

class ThrottledProxy {
public:
    /// Relays 127.0.0.1:<port()> to 127.0.0.1:`server_port`, at most `bytes_per_second` towards
    /// the client. Throws std::runtime_error when it cannot listen.
    ThrottledProxy(int server_port, std::uint64_t bytes_per_second);
    ~ThrottledProxy();
    ThrottledProxy(const ThrottledProxy&) = delete;
    ThrottledProxy& operator=(const ThrottledProxy&) = delete;

    int port() const { return port_; }
    /// When the last piece of a response body went to a client (steady clock); pieces too small to
    /// carry body bytes (a TLS alert at the close) do not count.
    std::chrono::steady_clock::time_point last_body_byte() const;

private:
    void accept_loop();
    void relay(int client, int server, bool throttled);

    int listen_fd_ = -1;
    int port_ = 0;
    int server_port_;
    std::uint64_t rate_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> last_body_byte_{0};
    std::thread acceptor_;
    std::mutex relays_mutex_;
    std::vector<std::thread> relays_;
    std::vector<int> sockets_;
};

}  // namespace quorvel::bench
