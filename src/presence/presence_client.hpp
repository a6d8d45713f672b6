#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "presence/activity.hpp"
#include "presence/rpc_connection.hpp"

namespace quorvel::presence {

/// A Discord Rich Presence client with its own worker thread, which does all the talking to
/// Discord. While enabled and not connected, the worker tries the endpoints in order once per
/// check, performs the handshake and sends the latest activity; a new activity wakes it to send
/// at once; a broken connection is dropped and tried again on a later check.
/// All public members are thread-safe, and none of them waits on Discord.
class PresenceClient {
public:
    struct Options {
        std::string application_id;
        std::vector<std::string> endpoints;  ///< tried in this order
        std::chrono::milliseconds check_interval{1000};
        /// Bounds each exchange with one endpoint: connect and handshake; an activity and its answer.
        std::chrono::milliseconds io_timeout{3000};
    };

    /// Returns at once, also when Discord is not running; starts the worker.
    explicit PresenceClient(Options options);
    ~PresenceClient();
    PresenceClient(const PresenceClient&) = delete;
    PresenceClient& operator=(const PresenceClient&) = delete;

    /// Marks the client as wanted connected; repeating it is harmless.
    void enable();

    /// Records `activity` as the latest and hands it to the worker, which sends it at once when
    /// connected (after a broken send it reconnects and sends once more), or after connecting.
    /// Returns at once; whatever Discord does is the worker's to handle, so it always succeeds.
    Result<> set_activity(Activity activity);

    bool connected() const;

private:
    void run_worker();
    /// One round of the worker's I/O, done without the lock. `delivered` is the number of the
    /// latest activity the connection has; `latest` and `number` are the current one.
    void exchange(std::optional<RpcConnection>& connection, std::uint64_t& delivered,
                  const std::optional<Activity>& latest, std::uint64_t number) const;
    /// Opens a fresh connection and sends `latest` on it.
    void reconnect(std::optional<RpcConnection>& connection, std::uint64_t& delivered,
                   const std::optional<Activity>& latest, std::uint64_t number) const;
    /// Tries every endpoint in order; the first that completes the handshake wins.
    Result<RpcConnection> open_connection() const;

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool enabled_ = false;
    bool woken_ = false;
    std::atomic<bool> stopping_{false};  ///< also read by the worker between endpoints
    std::optional<Activity> latest_;
    std::uint64_t latest_number_ = 0;  ///< counts the activities handed over
    bool connected_ = false;
    std::thread worker_;
};

}  // namespace quorvel::presence

namespace quorvel::presence {

/// The process-wide client, created on first use with the build's Discord application identifier
/// and this system's endpoints; kept (and its worker running) until the process ends.
presence::PresenceClient& presence_client();

}  // namespace quorvel::presence
