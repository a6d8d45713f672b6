#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/error.hpp"

namespace quorvel::platform {

/// Where Discord's local IPC endpoints may be, in the order they are tried. Read from the
/// environment when called; a missing endpoint is simply one that does not connect.
std::vector<std::string> discord_ipc_endpoints();

/// This process's identifier, which Discord shows an activity for.
std::int64_t current_process_id();

/// One stream connection to a local IPC endpoint (a Unix socket; a named pipe on Windows).
/// Every read, write and the connect itself give up after the timeout given at connect.
/// Not thread-safe: one owner at a time.
class IpcSocket {
public:
    static Result<IpcSocket> connect(const std::string& endpoint, std::chrono::milliseconds timeout);

    IpcSocket(IpcSocket&& other) noexcept;
    IpcSocket& operator=(IpcSocket&& other) noexcept;
    IpcSocket(const IpcSocket&) = delete;
    IpcSocket& operator=(const IpcSocket&) = delete;
    ~IpcSocket();

    Result<> write_all(std::string_view bytes);
    /// Fills `into` completely; the peer's close before that is a failure.
    Result<> read_exact(std::span<char> into);
    /// True when a read would not block (data waits, or the peer has closed). Waits at most `wait`.
    bool readable(std::chrono::milliseconds wait);
    void close();

private:
    explicit IpcSocket(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace quorvel::platform
