#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorvel::test {

/// A TCP proxy on 127.0.0.1 in front of a server on `upstream_port`, passing TLS through untouched
/// (the client still sees the server's certificate). It can cut the next connection after a given
/// number of bytes from the server, as a network that drops does.
class CuttingProxy {
public:
    explicit CuttingProxy(int upstream_port);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return port_; }
    /// The next connection is closed, both ways, once the server has sent this many bytes.
    void cut_next_after(std::uint64_t bytes);
    /// The bytes the server sent on each connection so far, in the order they were opened.
    std::vector<std::uint64_t> bytes_from_server() const;

private:
    void accept_loop();
    void relay(int client, std::size_t index, std::optional<std::uint64_t> cut);

    int upstream_port_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::optional<std::uint64_t> next_cut_;
    std::vector<std::uint64_t> from_server_;
    std::vector<std::thread> relays_;
};

}  // namespace quorvel::test
