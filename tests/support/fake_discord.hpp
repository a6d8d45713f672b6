#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_discord_frames.hpp"
#include "support/temp_folder.hpp"

namespace quorvel::test {

/// Plays Discord on a Unix socket: records every frame, answers a handshake with READY and a
/// SET_ACTIVITY with its nonce. One client at a time; a new one replaces the old.
class FakeDiscord {
public:
    /// Creates the socket's folders, binds and listens at once.
    explicit FakeDiscord(std::filesystem::path socket_path);
    ~FakeDiscord();
    FakeDiscord(const FakeDiscord&) = delete;
    FakeDiscord& operator=(const FakeDiscord&) = delete;

    /// The next handshake is answered with these bytes instead of READY. With a `pace`, one byte
    /// is sent per pace, as a peer that trickles does, until the client goes away.
    void answer_next_handshake_with(std::string raw, std::chrono::milliseconds pace = {});
    /// Likewise for the answer to the next SET_ACTIVITY.
    void answer_next_activity_with(std::string raw, std::chrono::milliseconds pace = {});
    /// Writes raw bytes to the connected client.
    void send_to_client(const std::string& raw);
    /// Closes the current connection; the server keeps listening.
    void drop_client();

    std::vector<ReceivedFrame> frames() const;
    /// Waits (generously) until `count` frames match, and returns the matching ones (maybe fewer).
    std::vector<ReceivedFrame> wait_for_frames(std::size_t count,
                                               const std::function<bool(const ReceivedFrame&)>& match) const;
    /// The `activity` objects of the SET_ACTIVITY commands received, once `count` have arrived.
    std::vector<nlohmann::json> wait_for_activities(std::size_t count) const;

private:
    void serve();
    struct Answer {
        std::string raw;
        std::chrono::milliseconds pace{};
    };
    bool handle_frame(int fd, int connection);
    void send_answer(int fd, const Answer& answer);
    void close_client();

    std::filesystem::path path_;
    int listen_fd_ = -1;
    mutable std::mutex mutex_;
    int client_fd_ = -1;
    int connections_ = 0;
    std::optional<Answer> handshake_answer_;
    std::optional<Answer> activity_answer_;
    std::vector<ReceivedFrame> frames_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace quorvel::test
