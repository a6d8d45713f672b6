// Under wine the test program cannot serve TLS itself (no OpenSSL there): each HttpsServer is one
// that tests/http/peer runs on the host for it, made and driven over the peer's control port
// (with-https-peer hands it over), and trusted through the host's test CA file.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/https_server.hpp"
#include "support/peer_wire.hpp"

namespace quorvel::test {
namespace {

// An unset or empty variable throws with a hint to run under with-https-peer, so a misrun program
// fails at its first server instead of connecting to some other port.
std::string required_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set: run this program through with-https-peer");
    return value;
}

// A loopback connection to the host peer's control port.
class ControlConnection {
public:
    ControlConnection() {
        // WSAStartup runs once per process, on the first connection; its result is kept, so every
        // later connection throws as well if it failed.
        static const bool started = [] {
            WSADATA data;
            return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }();
        if (!started) throw std::runtime_error("WSAStartup failed");
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // std::stoi throws on a variable that is not a number, before any connection is tried.
        address.sin_port = htons(static_cast<u_short>(std::stoi(required_variable("QUORVEL_TEST_HTTPS_CONTROL"))));
        if (socket_ == INVALID_SOCKET || ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot reach the host's HTTPS peer");
    }
    ~ControlConnection() { ::closesocket(socket_); }
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    void send(const peer_wire::Fields& fields) {
        const std::string bytes = peer_wire::encode(fields);
        // ::send may take only part of the buffer, so this loops until the whole encoded message
        // is out; zero or an error means the peer is gone.
        for (std::size_t at = 0; at < bytes.size();) {
            const int n = ::send(socket_, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
            if (n <= 0) throw std::runtime_error("the host's HTTPS peer hung up");
            at += static_cast<std::size_t>(n);
        }
    }
    std::optional<peer_wire::Fields> receive() {
        // decode asks for exact byte counts, so this loops over short reads; a hangup or error
        // returns false, which makes decode give nullopt.
        return peer_wire::decode([this](char* buffer, std::size_t size) {
            while (size > 0) {
                const int n = ::recv(socket_, buffer, static_cast<int>(size), 0);
                if (n <= 0) return false;
                buffer += n;
                size -= static_cast<std::size_t>(n);
            }
            return true;
        });
    }
    // One message out, one reply in; no reply or a lone "error" field throws, naming the command
    // in fields[0]. Callers share `control`, so they hold control_mutex around this.
    peer_wire::Fields ask(const peer_wire::Fields& fields) {
        send(fields);
        auto reply = receive();
        if (!reply || (reply->size() == 1 && (*reply)[0] == "error"))
            throw std::runtime_error("the host's HTTPS peer refused \"" + fields[0] + "\"");
        return *reply;
    }
    void shut_down() { ::shutdown(socket_, SD_BOTH); }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace

struct HttpsServer::State {
    ControlConnection control;
    std::mutex control_mutex;  // one round trip at a time
    std::string id;
    int port = 0;

    // Hooks (a route's before_answer) run here when the host asks, on a thread of their own.
    std::mutex hooks_mutex;
    // Keyed by route path; the host's "hit" message names the path whose hook to run.
    std::map<std::string, std::function<void()>> hooks;
    std::unique_ptr<ControlConnection> hook_channel;
    std::thread hook_thread;

    // Opens a second connection at most once and binds it to this server with "hooks". The thread
    // runs each hit's hook outside hooks_mutex, so a hook that blocks holds nothing up, then
    // answers "done" so the host sends its answer. Any other message, or a hangup, ends the
    // thread.
    void start_hooks() {
        if (hook_channel) return;
        hook_channel = std::make_unique<ControlConnection>();
        hook_channel->ask({"hooks", id});
        hook_thread = std::thread([this] {
            while (auto message = hook_channel->receive()) {
                if (message->size() != 2 || (*message)[0] != "hit") break;
                std::function<void()> hook;
                {
                    std::lock_guard lock(hooks_mutex);
                    // A path with no hook still gets "done", so the host is never left waiting.
                    if (auto found = hooks.find((*message)[1]); found != hooks.end()) hook = found->second;
                }
                if (hook) hook();
                hook_channel->send({"done"});
            }
        });
    }
};

const TestCertificates& test_certificates() {
    // Only ca_file is set, read once from a UTF-8 variable; the host keeps the server's own
    // certificate and key.
    static const TestCertificates certificates{
        .ca_file = std::filesystem::path(
            std::u8string_view(reinterpret_cast<const char8_t*>(required_variable("QUORVEL_TEST_CA_FILE").c_str())))};
    return certificates;
}

// Only its address matters: the host holds the impostor's files.
const TestCertificates& untrusted_certificates() {
    static const TestCertificates certificates{};
    return certificates;
}

TestCertificates kept_certificates(const std::filesystem::path&, const std::string&) {
    throw std::logic_error("kept certificates are the host peer's");
}

HttpsServer::HttpsServer(const TestCertificates& certificates) : state_(std::make_unique<State>()) {
    // Chosen by address alone: a copy of untrusted_certificates() counts as trusted.
    const bool impostor = &certificates == &untrusted_certificates();
    const auto made = state_->control.ask({"server", impostor ? "untrusted" : "trusted"});
    if (made.size() != 2) throw std::runtime_error("the host's HTTPS peer made no server");
    state_->id = made[0];
    // The reply is the server's id, then its port.
    state_->port = std::stoi(made[1]);
}

// Closes the server first, then shuts the hook channel so receive in the hook thread returns
// nullopt and its loop ends; only then can join return.
HttpsServer::~HttpsServer() {
    try {
        std::lock_guard lock(state_->control_mutex);
        state_->control.ask({"close", state_->id});
    } catch (const std::exception&) {
        // The peer is gone: so is the server.
    }
    if (state_->hook_channel) state_->hook_channel->shut_down();
    if (state_->hook_thread.joinable()) state_->hook_thread.join();
}

void HttpsServer::route(const std::string& path, Route route) {
    std::lock_guard lock(state_->control_mutex);
    if (route.before_answer) {
        {
            std::lock_guard hooks_lock(state_->hooks_mutex);
            // Stored before the route is sent, so a request that arrives at once already finds its
            // hook.
            state_->hooks[path] = route.before_answer;
        }
        state_->start_hooks();
    }
    state_->control.ask(peer_wire::route_fields({"route", state_->id}, path, route));
}

void HttpsServer::route_generated(const std::string&, std::uint64_t, std::string,
                                  std::function<void(std::uint64_t, std::size_t, char*)>) {
    throw std::logic_error("route_generated serves from the test program's own memory: POSIX only");
}

int HttpsServer::port() const { return state_->port; }
std::string HttpsServer::host() const { return "localhost:" + std::to_string(port()); }
std::string HttpsServer::base_url() const { return "https://" + host(); }

std::vector<std::string> HttpsServer::requests() const {
    std::lock_guard lock(state_->control_mutex);
    // The reply's fields are the requested paths themselves.
    return state_->control.ask({"requests", state_->id});
}

std::vector<std::vector<std::string>> HttpsServer::request_headers() const {
    throw std::logic_error("request headers are kept by the POSIX server only");
}

}  // namespace quorvel::test
