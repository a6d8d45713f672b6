#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/activity.hpp"

namespace quorvel::presence {

/// One handshaken connection to Discord. Each exchange (the handshake, an activity and its
/// answer, one servicing of what has arrived) must end within the timeout given at `open`, and
/// reads at most a fixed number of frames, pings included. Any failure it returns means the
/// connection is broken and must be dropped. Not thread-safe: its owner serialises the calls.
class RpcConnection {
public:
    /// Connects to `endpoint` and completes the handshake (waits for `READY`). A socket whose
    /// peer runs as another user is refused before anything is sent.
    static Result<RpcConnection> open(const std::string& endpoint, const std::string& client_id,
                                      std::chrono::milliseconds timeout);

    /// What Discord said to an activity: nothing when accepted, else its reason.
    using Answer = std::optional<std::string>;
    /// Sends `SET_ACTIVITY` and waits for the answer with the same nonce.
    Result<Answer> send_activity(const Activity& activity);

    /// Handles the frames that have already arrived (pings, a close) without waiting for more.
    Result<> service_incoming();

private:
    using Deadline = platform::IpcSocket::Deadline;
    RpcConnection(platform::IpcSocket socket, std::chrono::milliseconds timeout)
        : socket_(std::move(socket)), timeout_(timeout) {}
    Deadline next_deadline() const { return std::chrono::steady_clock::now() + timeout_; }
    /// Reads frames until one is a message that `wanted` accepts; fails with `gave_up` once the
    /// frame cap is reached.
    Result<nlohmann::json> await_message(const std::function<bool(const nlohmann::json&)>& wanted, Deadline deadline,
                                         const char* gave_up);
    /// Reads one frame: a command or event, or nothing for a ping (answered) or a pong.
    Result<std::optional<nlohmann::json>> read_frame(Deadline deadline);

    platform::IpcSocket socket_;
    std::chrono::milliseconds timeout_;
};

}  // namespace quorvel::presence
