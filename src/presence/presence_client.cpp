#include "presence/presence_client.hpp"

#include "app/settings.hpp"
#include "platform/ipc_socket.hpp"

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
    }
    wake_.notify_all();  // the first attempt need not wait for the next check
}

bool PresenceClient::connected() const {
    std::lock_guard lock(mutex_);
    return connection_.has_value();
}

Result<> PresenceClient::set_activity(Activity activity) {
    std::lock_guard lock(mutex_);
    latest_ = std::move(activity);
    if (!connection_) return {};

    auto answer = send_latest();
    if (!answer) {
        connection_.reset();
        auto reopened = open_connection();
        if (!reopened) return std::unexpected(reopened.error());
        connection_ = std::move(*reopened);
        answer = send_latest();
        if (!answer) {
            connection_.reset();
            return std::unexpected(answer.error());
        }
    }
    if (*answer) return fail(**answer);
    return {};
}

Result<RpcConnection::Answer> PresenceClient::send_latest() {
    if (!latest_) return RpcConnection::Answer{};
    return connection_->send_activity(*latest_);
}

Result<RpcConnection> PresenceClient::open_connection() const {
    Error last{"Discord no está disponible"};
    for (const auto& endpoint : options_.endpoints) {
        auto connection = RpcConnection::open(endpoint, options_.application_id, options_.io_timeout);
        if (connection) return connection;
        last = connection.error();
    }
    return std::unexpected(last);
}

void PresenceClient::run_worker() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (enabled_ && connection_) {
            if (!connection_->service_incoming()) connection_.reset();
        } else if (enabled_) {
            // Connecting happens outside the lock, so an update never waits on a Discord that
            // is slow to answer the handshake.
            lock.unlock();
            auto opened = open_connection();
            lock.lock();
            if (opened && !connection_ && !stopping_) {
                connection_ = std::move(*opened);
                if (!send_latest()) connection_.reset();
            }
        }
        wake_.wait_for(lock, options_.check_interval);
    }
}

}  // namespace quorvel::presence

namespace quorvel {

presence::PresenceClient& presence_client() {
    // Never destroyed: the worker keeps running until the process ends.
    static auto* client = new presence::PresenceClient({
        .application_id = settings::discord_application_id(),
        .endpoints = platform::discord_ipc_endpoints(),
    });
    return *client;
}

}  // namespace quorvel
