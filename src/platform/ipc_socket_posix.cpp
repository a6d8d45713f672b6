#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/ipc_socket.hpp"

namespace quorvel::platform {
namespace {

std::string system_reason() { return std::strerror(errno); }

timeval to_timeval(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return tv;
}

}  // namespace

// For each base folder, the folder itself and then the Flatpak and Snap subfolders; in each,
// discord-ipc-0 to discord-ipc-9. Bases that are unset or empty are skipped, repeats kept once.
std::vector<std::string> discord_ipc_endpoints() {
    std::vector<std::string> bases;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') bases.emplace_back(value);
    }
    bases.emplace_back("/tmp");

    static constexpr const char* subfolders[] = {
        "", "app/com.discordapp.Discord/", ".flatpak/com.discordapp.Discord/xdg-run/", "snap.discord/"};
    std::vector<std::string> endpoints;
    std::vector<std::string> seen_bases;
    for (auto base : bases) {
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        if (std::find(seen_bases.begin(), seen_bases.end(), base) != seen_bases.end()) continue;
        seen_bases.push_back(base);
        std::string folder = base == "/" ? base : base + "/";
        for (const char* subfolder : subfolders)
            for (int number = 0; number <= 9; ++number)
                endpoints.push_back(folder + subfolder + "discord-ipc-" + std::to_string(number));
    }
    return endpoints;
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(::getpid()); }

Result<IpcSocket> IpcSocket::connect(const std::string& endpoint, std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (endpoint.size() >= sizeof(address.sun_path)) return fail("Ruta de socket demasiado larga: " + endpoint);
    std::memcpy(address.sun_path, endpoint.c_str(), endpoint.size() + 1);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("No se pudo crear el socket: " + system_reason());
    IpcSocket socket(fd);
    // The timeouts bound connect (Unix sockets honour the send timeout there), every read and write.
    timeval tv = to_timeval(timeout);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        return fail("No se pudo configurar el socket: " + system_reason());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail("No se pudo conectar a " + endpoint + ": " + system_reason());
    return socket;
}

IpcSocket::IpcSocket(IpcSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

IpcSocket& IpcSocket::operator=(IpcSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

IpcSocket::~IpcSocket() { close(); }

void IpcSocket::close() {
    if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

Result<> IpcSocket::write_all(std::string_view bytes) {
    if (handle_ < 0) return fail("Socket cerrado");
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that went away is an error value, not a SIGPIPE.
        ssize_t sent = ::send(static_cast<int>(handle_), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return fail("Error al escribir en Discord: " + system_reason());
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

Result<> IpcSocket::read_exact(std::span<char> into) {
    if (handle_ < 0) return fail("Socket cerrado");
    while (!into.empty()) {
        ssize_t got = ::recv(static_cast<int>(handle_), into.data(), into.size(), 0);
        if (got == 0) return fail("Discord cerró la conexión");
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail("Error al leer de Discord: " + system_reason());
        }
        into = into.subspan(static_cast<std::size_t>(got));
    }
    return {};
}

bool IpcSocket::readable(std::chrono::milliseconds wait) {
    if (handle_ < 0) return false;
    pollfd entry{static_cast<int>(handle_), POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace quorvel::platform
