// Bytes from a fuzzed Discord peer on a real Unix socket, read by the connection the presence
// worker uses: the handshake, an activity's answer and the frames that arrive unasked. Whatever
// the peer sends, the connection either works or ends with a reason, and never reads a frame
// longer than the limit.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "presence/rpc_connection.hpp"
#include "support/sandbox.hpp"

using namespace quorvel;

namespace {

const std::string& endpoint() {
    static const std::string path = (fuzz::sandbox() / "discord-ipc-0").string();
    return path;
}

int listener() {
    static const int fd = [] {
        int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, endpoint().c_str(), sizeof(address.sun_path) - 1);
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(s, 4) != 0)
            std::abort();
        return s;
    }();
    return fd;
}

// The peer sends the input whole, stops sending, and takes whatever the launcher writes until it
// hangs up, so neither side can block the other.
void serve_once(std::string bytes, const std::atomic<bool>& launcher_done) {
    int peer = -1;
    while (peer < 0) {
        pollfd waiting{listener(), POLLIN, 0};
        if (::poll(&waiting, 1, 50) > 0)
            peer = ::accept(listener(), nullptr, nullptr);
        else if (launcher_done)
            return;  // it never connected
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        auto n = ::send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(peer, SHUT_WR);
    char sink[4096];
    while (::recv(peer, sink, sizeof sink, 0) > 0) {
    }
    ::close(peer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)listener();  // listening before the first connection is tried
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::atomic<bool> launcher_done{false};
    std::thread peer(serve_once, std::string(reinterpret_cast<const char*>(data), size), std::cref(launcher_done));
    {
        auto connection = presence::RpcConnection::open(endpoint(), "1000000000000000000", std::chrono::seconds(5));
        if (!connection) {
            fuzz::check(!connection.error().text.empty(), "a failed handshake gives no reason");
        } else {
            presence::Activity activity{"Esperando En El Launcher...", 1700000000, "icon", std::nullopt};
            auto answer = connection->send_activity(activity);
            if (answer) (void)connection->service_incoming();
        }
    }
    launcher_done = true;
    peer.join();
    return 0;
}
