#include "peer/control.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "support/peer_wire.hpp"

namespace quorvel::test {
namespace {

bool read_exact(int fd, char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n <= 0) return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<peer_wire::Fields> receive(int fd) {
    return peer_wire::decode([fd](char* buffer, std::size_t size) { return read_exact(fd, buffer, size); });
}

// The connection a test program opened for a server's hooks; a serving thread holds it for one
// round trip at a time.
struct HookChannel {
    int fd;
    std::mutex round_trip;
};

std::mutex registry_mutex;
std::map<int, std::shared_ptr<HookChannel>>& hook_channels() {  // guarded by registry_mutex
    static std::map<int, std::shared_ptr<HookChannel>> channels;
    return channels;
}
std::atomic<int> next_server_id{1};

std::shared_ptr<HookChannel> hook_channel(int id) {
    std::lock_guard lock(registry_mutex);
    auto found = hook_channels().find(id);
    return found == hook_channels().end() ? nullptr : found->second;
}

// Runs the test program's hook for `path`; a program that is gone is not waited for.
void run_hook(int id, const std::string& path) {
    auto channel = hook_channel(id);
    if (!channel) return;
    std::lock_guard lock(channel->round_trip);
    if (write_all(channel->fd, peer_wire::encode({"hit", path}))) (void)receive(channel->fd);
}

// Ends a server, its hook channel first, so no serving thread waits on a hook that will never run
// while the server joins it.
void end_server(int id, std::unique_ptr<HttpsServer> server) {
    std::shared_ptr<HookChannel> channel;
    {
        std::lock_guard lock(registry_mutex);
        if (auto found = hook_channels().find(id); found != hook_channels().end()) {
            channel = found->second;
            hook_channels().erase(found);
        }
    }
    if (channel) ::shutdown(channel->fd, SHUT_RDWR);
    server.reset();
    if (channel) ::close(channel->fd);
}

}  // namespace

ControlServer::ControlServer(const TestCertificates& trusted, const TestCertificates& untrusted)
    : trusted_(trusted), untrusted_(untrusted) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 64) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Serves until the program ends.
    acceptor_ = std::thread([this] {
        for (;;) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) std::thread([this, fd] { serve(fd); }).detach();
        }
    });
    acceptor_.detach();
}

void ControlServer::serve(int fd) {
    std::map<int, std::unique_ptr<HttpsServer>> servers;
    auto server = [&](const std::string& id) -> HttpsServer* {
        auto found = servers.find(std::stoi(id));
        return found == servers.end() ? nullptr : found->second.get();
    };
    bool keep_fd = false;
    while (auto message = receive(fd)) {
        const auto& fields = *message;
        if (fields.empty()) break;
        peer_wire::Fields reply{"error"};
        if (fields[0] == "server" && fields.size() == 2) {
            const int id = next_server_id++;
            auto made = std::make_unique<HttpsServer>(fields[1] == "untrusted" ? untrusted_ : trusted_);
            reply = {std::to_string(id), std::to_string(made->port())};
            servers[id] = std::move(made);
        } else if (fields[0] == "route" && fields.size() >= 2 && server(fields[1])) {
            if (auto decoded = peer_wire::route_of(fields, 2)) {
                if (decoded->hooked)
                    decoded->route.before_answer = [id = std::stoi(fields[1]), path = decoded->path] {
                        run_hook(id, path);
                    };
                server(fields[1])->route(decoded->path, std::move(decoded->route));
                reply = {"ok"};
            }
        } else if (fields[0] == "requests" && fields.size() == 2 && server(fields[1])) {
            reply = server(fields[1])->requests();
        } else if (fields[0] == "request_headers" && fields.size() == 2 && server(fields[1])) {
            reply = peer_wire::joined_lines(server(fields[1])->request_headers());
        } else if (fields[0] == "close" && fields.size() == 2 && server(fields[1])) {
            // Answered once the server is gone, so its port is closed when the test goes on.
            const int id = std::stoi(fields[1]);
            end_server(id, std::move(servers[id]));
            servers.erase(id);
            reply = {"ok"};
        } else if (fields[0] == "hooks" && fields.size() == 2) {
            {
                std::lock_guard lock(registry_mutex);
                hook_channels()[std::stoi(fields[1])] = std::make_shared<HookChannel>(fd);
            }
            // Answered once registered, so a route made after it finds its hook.
            keep_fd = write_all(fd, peer_wire::encode({"ok"}));
            break;
        }
        if (!write_all(fd, peer_wire::encode(reply))) break;
    }
    if (keep_fd) return;
    for (auto& [id, made] : servers) end_server(id, std::move(made));
    ::close(fd);
}

}  // namespace quorvel::test
