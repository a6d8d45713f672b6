/*
 * Connects to a local Unix stream socket and moves bytes with deadlines. The socket is
 * non-blocking: each call tries the operation first, and when it would block it waits in
 * `wait_ready`, whose poll timeout shrinks with the time left on the steady clock. Connect, write
 * and read all share that loop. A closed object holds -1, and every method checks for that before
 * touching the descriptor.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "base/errno_text.hpp"
#include "platform/descriptor_posix.hpp"
#include "platform/ipc_socket.hpp"

namespace quorvel::platform {
namespace {

// Whole milliseconds left before `deadline`, rounded up so a wait never ends just short of it.
int milliseconds_left(IpcSocket::Deadline deadline) {
    // For example, 1.2 ms left becomes 2; a past deadline gives a negative count, which is clamped
    // to 0.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
}

// Waits until `fd` is ready for `events` (or has failed, which the next call then reports).
Result<> wait_ready(int fd, short events, IpcSocket::Deadline deadline) {
    // A timed-out poll (0) or EINTR loops back; the next pass finds 0 ms left or waits the
    // remainder.
    for (;;) {
        int left = milliseconds_left(deadline);
        if (left == 0) return fail("Discord no respondió a tiempo");
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, left);
        if (ready > 0) return {};
        if (ready < 0 && errno != EINTR) return fail("Error al esperar a Discord: " + errno_text(errno));
    }
}

}  // namespace

Result<IpcSocket> IpcSocket::connect(const std::string& endpoint, Deadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `memcpy` also copies the terminating NUL, so a path of exactly `sizeof(sun_path)` bytes is
    // rejected too.
    if (endpoint.size() >= sizeof(address.sun_path)) return fail("Ruta de socket demasiado larga: " + endpoint);
    std::memcpy(address.sun_path, endpoint.c_str(), endpoint.size() + 1);

    // Non-blocking, so that every wait is a poll bounded by the deadline.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail("No se pudo crear el socket: " + errno_text(errno));
    // Wrapping the descriptor at once means the destructor closes it on every failure return
    // below.
    IpcSocket socket(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return socket;
    if (errno != EINPROGRESS) return fail("No se pudo conectar a " + endpoint + ": " + errno_text(errno));
    // EINPROGRESS means the connect finishes later: once the socket is writable, SO_ERROR holds
    // the outcome.
    if (auto ready = wait_ready(fd, POLLOUT, deadline); !ready) return std::unexpected(ready.error());
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) return fail("No se pudo conectar a " + endpoint + ": " + errno_text(error));
    return socket;
}

// The moved-from object keeps -1, so only one of the two ever closes the descriptor.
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
    // `handle_` is reset before closing, so a second `close` or the destructor does nothing.
    if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

Result<> IpcSocket::write_all(std::string_view bytes, Deadline deadline) {
    if (handle_ < 0) return fail("Socket cerrado");
    int fd = static_cast<int>(handle_);
    std::span<const char> left(bytes);
    for (;;) {
        const int error = platform::write_all(fd, left, WriteCall::send);
        if (error == 0) return {};
        // Only EAGAIN or EWOULDBLOCK (send buffer full) waits for POLLOUT; any other code fails at
        // once.
        if (error != EAGAIN && error != EWOULDBLOCK) return fail("Error al escribir en Discord: " + errno_text(error));
        if (auto ready = wait_ready(fd, POLLOUT, deadline); !ready) return ready;
    }
}

Result<> IpcSocket::read_exact(std::span<char> into, Deadline deadline) {
    if (handle_ < 0) return fail("Socket cerrado");
    int fd = static_cast<int>(handle_);
    while (!into.empty()) {
        // A return of 0 means the peer closed before `into` was full, which is a failure here.
        ssize_t got = ::recv(fd, into.data(), into.size(), MSG_DONTWAIT);
        if (got > 0) {
            into = into.subspan(static_cast<std::size_t>(got));
        } else if (got == 0) {
            return fail("Discord cerró la conexión");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (auto ready = wait_ready(fd, POLLIN, deadline); !ready) return ready;
        } else if (errno != EINTR) {
            return fail("Error al leer de Discord: " + errno_text(errno));
        }
    }
    return {};
}

bool IpcSocket::readable(std::chrono::milliseconds wait) {
    if (handle_ < 0) return false;
    pollfd entry{static_cast<int>(handle_), POLLIN, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    // POLLHUP and POLLERR also count as readable, so the next `read_exact` reports the close or
    // error.
    return ready > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool IpcSocket::peer_is_current_user() const {
    if (handle_ < 0) return false;
    ucred peer{};
    socklen_t size = sizeof peer;
    // The credentials the peer had when it listened; the kernel records them, the peer cannot lie.
    if (::getsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    // Compares against the effective uid, the user whose rights this process runs with.
    return peer.uid == ::geteuid();
}

}  // namespace quorvel::platform
