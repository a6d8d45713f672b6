#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/error.hpp"
#include "presence/activity.hpp"
#include "presence/rpc_connection.hpp"

namespace quorvel::presence {

/// A Discord Rich Presence client with its own worker thread. While enabled and not connected,
/// the worker tries the endpoints in order once per check, performs the handshake and sends the
/// latest activity; a broken connection is dropped and tried again on a later check.
/// All public members are thread-safe.
class PresenceClient {
public:
    struct Options {
        std::string application_id;
        std::vector<std::string> endpoints;  ///< tried in this order
        std::chrono::milliseconds check_interval{1000};
        std::chrono::milliseconds io_timeout{3000};  ///< bounds each connect, read and write
    };

    /// Returns at once, also when Discord is not running; starts the worker.
    explicit PresenceClient(Options options);
    ~PresenceClient();
    PresenceClient(const PresenceClient&) = delete;
    PresenceClient& operator=(const PresenceClient&) = delete;

    /// Marks the client as wanted connected; repeating it is harmless.
    void enable();

    /// Records `activity` as the latest. When connected it is sent at once: the result is Discord's
    /// answer, and a broken connection is re-opened and the send tried once more before failing.
    /// When not connected it succeeds and leaves the sending to the worker.
    Result<> set_activity(Activity activity);

    bool connected() const;

private:
    void run_worker();
    /// Tries every endpoint in order; the first that completes the handshake wins.
    Result<RpcConnection> open_connection() const;
    /// Sends the latest activity on the current connection; with mutex_ held.
    Result<RpcConnection::Answer> send_latest();

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool enabled_ = false;
    bool stopping_ = false;
    std::optional<Activity> latest_;
    std::optional<RpcConnection> connection_;
    std::thread worker_;
};

}  // namespace quorvel::presence

namespace quorvel {

/// The process-wide client, created on first use with the build's Discord application identifier
/// and this system's endpoints; kept (and its worker running) until the process ends.
presence::PresenceClient& presence_client();

}  // namespace quorvel
