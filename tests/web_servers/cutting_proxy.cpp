/*
 * A loopback TCP relay that an acceptor thread feeds and one relay thread per connection serves.
 * The constructor starts the acceptor on a fresh loopback listener. Each accepted connection gets
 * the next slot in from_server_ and takes any pending cut limit, so a limit applies to one
 * connection only. Relays copy bytes both ways, publish the running count from the server under
 * mutex_, and stop once the limit is reached. The destructor raises stopping_, wakes the acceptor,
 * then joins it and then every relay; all waits poll with 100 ms timeouts so stopping_ is seen.
 */
#include "cutting_proxy.hpp"

#include "support/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace quorvel::test {
namespace {

// Returns -1 when the upstream refuses the connection; the caller then closes the client without
// relaying.
int connect_to(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may write only part of the buffer, so this loops until all is sent. MSG_NOSIGNAL turns a
// peer that has gone into an error return instead of SIGPIPE.
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

CuttingProxy::CuttingProxy(int upstream_port) : upstream_port_(upstream_port) {
    const auto listener = listen_on_loopback("the proxy");
    listen_fd_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { accept_loop(); });
}

// Shutting down the listener wakes a blocked poll or accept. Joining the acceptor first means
// relays_ stops growing before it is iterated.
CuttingProxy::~CuttingProxy() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listen_fd_);
    for (auto& relay : relays_)
        if (relay.joinable()) relay.join();
}

void CuttingProxy::cut_next_after(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    next_cut_ = bytes;
}

std::vector<std::uint64_t> CuttingProxy::bytes_from_server() const {
    std::lock_guard lock(mutex_);
    return from_server_;
}

// After accept, the slot index, the zero count and the taken cut are set under one lock.
// std::exchange leaves next_cut_ empty, so only the first connection after cut_next_after is
// limited.
void CuttingProxy::accept_loop() {
    while (!stopping_) {
        pollfd waiting{listen_fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        const std::size_t index = from_server_.size();
        from_server_.push_back(0);
        relays_.emplace_back(
            [this, client, index, cut = std::exchange(next_cut_, std::nullopt)] { relay(client, index, cut); });
    }
}

void CuttingProxy::relay(int client, std::size_t index, std::optional<std::uint64_t> cut) {
    const int server = connect_to(upstream_port_);
    std::uint64_t sent_by_server = 0;
    char buffer[16384];
    bool cut_here = false;
    while (server >= 0 && !stopping_) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(ends, 2, 100) <= 0) continue;
        if (ends[0].revents) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0 || !send_all(server, buffer, static_cast<std::size_t>(got))) break;
        }
        if (ends[1].revents) {
            std::size_t wanted = sizeof buffer;
            // Reads from the server are capped so the limit is never passed: with a cut of 1000
            // and 900 already sent, at most 100 bytes are read.
            if (cut) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *cut - sent_by_server));
            const ssize_t got = ::recv(server, buffer, wanted, 0);
            if (got <= 0 || !send_all(client, buffer, static_cast<std::size_t>(got))) break;
            sent_by_server += static_cast<std::uint64_t>(got);
            {
                std::lock_guard lock(mutex_);
                from_server_[index] = sent_by_server;
            }
            if (cut && sent_by_server >= *cut) {
                cut_here = true;
                break;
            }
        }
    }
    // Ended without a TLS close, as a dropped connection ends. What was passed on reaches the client
    // whole: its side is closed after the last byte, and what it still sends is read and dropped
    // (closing with it unread would reset the connection and lose bytes the client has not read).
    if (server >= 0) ::close(server);
    // After a cut, the client's writes are drained until it closes or 50 polls in a row find
    // nothing, about five seconds.
    if (cut_here) {
        ::shutdown(client, SHUT_WR);
        for (int quiet = 0; quiet < 50 && !stopping_;) {
            pollfd end{client, POLLIN, 0};
            if (::poll(&end, 1, 100) <= 0) {
                ++quiet;
                continue;
            }
            if (::recv(client, buffer, sizeof buffer, 0) <= 0) break;
        }
    }
    ::close(client);
}

}  // namespace quorvel::test
