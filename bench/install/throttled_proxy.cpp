/*
 * Relays each accepted loopback connection to the server port with two threads, one per direction,
 * pacing only the server-to-client bytes and stamping when a body-sized piece last went out. The
 * constructor starts the accept loop; each client gets a fresh server connection, and its
 * descriptors and threads stay in `sockets_` and `relays_` under `relays_mutex_` until
 * destruction. The destructor stops accepting, shuts every socket down so blocked receives return,
 * joins the relays, and only then closes the descriptors.
 */
#include "throttled_proxy.hpp"

#include "support/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A TLS record that carries no body is an alert or a ticket: far below this.
constexpr long smallest_body_piece = 100;

// Sent in pieces this large, so the rate is kept within a few milliseconds.
constexpr std::size_t piece_size = std::size_t{16} * 1024;

// Loops because send may take fewer bytes than asked; MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE.
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Gives -1 when either the socket or the connect fails, closing a socket already made.
int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Without Nagle's delay, small TLS records pass at once, so the relay adds no latency of its
    // own.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

}  // namespace

ThrottledProxy::ThrottledProxy(int server_port, std::uint64_t bytes_per_second)
    : server_port_(server_port), rate_(bytes_per_second) {
    const auto listener = test::listen_on_loopback("the throttled proxy");
    listen_fd_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { accept_loop(); });
}

ThrottledProxy::~ThrottledProxy() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(relays_mutex_);
        // Shutdown rather than close wakes relays blocked in recv while their descriptors stay
        // valid until joined.
        for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& relay : relays_) relay.join();
    for (int fd : sockets_) ::close(fd);
    ::close(listen_fd_);
}

std::chrono::steady_clock::time_point ThrottledProxy::last_body_byte() const {
    return Clock::time_point(Clock::duration(last_body_byte_.load()));
}

void ThrottledProxy::accept_loop() {
    while (!stopping_) {
        pollfd waiting{listen_fd_, POLLIN, 0};
        // The 100 ms timeout bounds how long a set `stopping_` goes unseen.
        if (::poll(&waiting, 1, 100) <= 0) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = connect_loopback(server_port_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        const int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::lock_guard lock(relays_mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
        // This thread carries server to client and is paced; the next carries requests unpaced.
        relays_.emplace_back([this, client, server] { relay(server, client, true); });
        relays_.emplace_back([this, client, server] { relay(client, server, false); });
    }
}

// Copies `from` to `to` until either side closes; towards the client, paced so that the bytes sent
// since the first never run ahead of the rate.
void ThrottledProxy::relay(int from, int to, bool throttled) {
    std::vector<char> buffer(piece_size);
    std::uint64_t sent = 0;
    Clock::time_point start{};
    for (;;) {
        const ssize_t got = ::recv(from, buffer.data(), buffer.size(), 0);
        if (got <= 0) break;
        if (throttled) {
            if (sent == 0) start = Clock::now();
            sent += static_cast<std::uint64_t>(got);
            // Due time is start plus bytes over rate: at 25,000,000 B/s, 50,000,000 bytes are due
            // 2 s after the first piece; sleep_until returns at once when already late, so pieces
            // catch up after a stall.
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(static_cast<double>(sent) / rate_));
            std::this_thread::sleep_until(due);
        }
        if (!send_all(to, buffer.data(), static_cast<std::size_t>(got))) break;
        if (throttled && got >= smallest_body_piece) last_body_byte_ = Clock::now().time_since_epoch().count();
    }
    ::shutdown(to, SHUT_WR);
}

}  // namespace quorvel::bench
