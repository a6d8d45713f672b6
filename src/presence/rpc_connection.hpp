#pragma once
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/error.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/activity.hpp"

namespace quorvel::presence {

/// One handshaken connection to Discord. Any failure it returns means the connection is broken
/// and must be dropped. Not thread-safe: its owner serialises the calls.
class RpcConnection {
public:
    /// Connects to `endpoint` and completes the handshake (waits for `READY`).
    static Result<RpcConnection> open(const std::string& endpoint, const std::string& client_id,
                                      std::chrono::milliseconds timeout);

    /// What Discord said to an activity: nothing when accepted, else its reason.
    using Answer = std::optional<std::string>;
    /// Sends `SET_ACTIVITY` and waits for the answer with the same nonce.
    Result<Answer> send_activity(const Activity& activity);

    /// Handles the frames that have already arrived (pings, a close) without waiting for more.
    Result<> service_incoming();

private:
    explicit RpcConnection(platform::IpcSocket socket) : socket_(std::move(socket)) {}
    /// The next command or event frame; pings are answered and pongs skipped on the way.
    Result<nlohmann::json> next_message();
    /// Reads one frame: a command or event, or nothing for a ping (answered) or a pong.
    Result<std::optional<nlohmann::json>> read_frame();

    platform::IpcSocket socket_;
};

}  // namespace quorvel::presence
