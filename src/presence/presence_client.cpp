#include "presence/presence_client.hpp"

#include "platform/discord_endpoints.hpp"
#include "platform/ipc_socket.hpp"
#include "runtime/settings.hpp"

namespace quorvel::presence {

PresenceClient::PresenceClient(Options options) : options_(std::move(options)) {
    worker_ = std::thread([this] { run_worker(); });
}

PresenceClient::~PresenceClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void PresenceClient::enable() {
    {
        std::lock_guard lock(mutex_);
        if (enabled_) return;
        enabled_ = true;
        woken_ = true;  // the first attempt need not wait for the next check
    }
    wake_.notify_all();
}

bool PresenceClient::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

Result<> PresenceClient::set_activity(Activity activity) {
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(activity);
        ++latest_number_;
        woken_ = true;
    }
    wake_.notify_all();
    return {};
}

void PresenceClient::run_worker() {
    std::optional<RpcConnection> connection;  // the worker's alone: no lock guards it
    std::uint64_t delivered = 0;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        woken_ = false;
        if (enabled_) {
            auto latest = latest_;
            auto number = latest_number_;
            // Talking to Discord happens without the lock, so an update never waits on it.
            lock.unlock();
            exchange(connection, delivered, latest, number);
            lock.lock();
            connected_ = connection.has_value();
        }
        wake_.wait_for(lock, options_.check_interval, [this] { return stopping_ || woken_; });
    }
}

void PresenceClient::exchange(std::optional<RpcConnection>& connection, std::uint64_t& delivered,
                              const std::optional<Activity>& latest, std::uint64_t number) const {
    if (!connection) return reconnect(connection, delivered, latest, number);
    if (latest && delivered != number) {
        // Discord's refusal of an activity is an answer, not a broken connection; it is not
        // sent again. A broken send gets one fresh connection at once.
        if (connection->send_activity(*latest)) {
            delivered = number;
            return;
        }
        connection.reset();
        return reconnect(connection, delivered, latest, number);
    }
    if (!connection->service_incoming()) connection.reset();
}

void PresenceClient::reconnect(std::optional<RpcConnection>& connection, std::uint64_t& delivered,
                               const std::optional<Activity>& latest, std::uint64_t number) const {
    auto opened = open_connection();
    if (!opened) return;
    connection = std::move(*opened);
    delivered = 0;
    if (!latest) return;
    if (connection->send_activity(*latest))
        delivered = number;
    else
        connection.reset();
}

Result<RpcConnection> PresenceClient::open_connection() const {
    Error last{"Discord no está disponible"};
    for (const auto& endpoint : options_.endpoints) {
        if (stopping_) break;
        auto connection = RpcConnection::open(endpoint, options_.application_id, options_.io_timeout);
        if (connection) return connection;
        last = connection.error();
    }
    return std::unexpected(last);
}

}  // namespace quorvel::presence

namespace quorvel::presence {

presence::PresenceClient& presence_client() {
    // Never destroyed: the worker keeps running until the process ends.
    static auto* client = new presence::PresenceClient({
        .application_id = settings::discord_application_id(),
        .endpoints = platform::discord_ipc_endpoints(),
    });
    return *client;
}

}  // namespace quorvel::presence
