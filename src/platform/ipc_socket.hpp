#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quorvel::platform {

/// One stream connection to a local IPC endpoint (a Unix socket; a named pipe on Windows).
/// Every call gives up at the deadline it is given, however slowly the peer trickles bytes.
/// Not thread-safe: one owner at a time.
class IpcSocket {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    static Result<IpcSocket> connect(const std::string& endpoint, Deadline deadline);

    IpcSocket(IpcSocket&& other) noexcept;
    IpcSocket& operator=(IpcSocket&& other) noexcept;
    IpcSocket(const IpcSocket&) = delete;
    IpcSocket& operator=(const IpcSocket&) = delete;
    ~IpcSocket();

    Result<> write_all(std::string_view bytes, Deadline deadline);
    /// Fills `into` completely; the peer's close before that is a failure.
    Result<> read_exact(std::span<char> into, Deadline deadline);
    /// True when a read would not block (data waits, or the peer has closed). Waits at most `wait`.
    bool readable(std::chrono::milliseconds wait);
    /// True when the peer runs as this process's user. Endpoints may lie in folders anyone can
    /// write to (/tmp), where another user could listen in Discord's place.
    bool peer_is_current_user() const;
    void close();

private:
    explicit IpcSocket(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace quorvel::platform
