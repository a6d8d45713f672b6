#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for the relays the tests and
// benches put between the launcher and a server (POSIX).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace quorvel::test {

struct LoopbackListener {
    int fd = -1;
    int port = 0;
};

/// Throws, naming `who`, when the socket cannot listen.
inline LoopbackListener listen_on_loopback(const std::string& who) {
    LoopbackListener listener;
    listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener.fd < 0 || ::bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd, 16) != 0) {
        if (listener.fd >= 0) ::close(listener.fd);
        throw std::runtime_error(who + " cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length);
    listener.port = ntohs(address.sin_port);
    return listener;
}

}  // namespace quorvel::test
