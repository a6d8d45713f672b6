#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_discord_frames.hpp"

// Windows only: Discord's side of its named pipes.

namespace quorvel::test {

/// A pipe name no other test or program uses, ending in "discord-ipc-<number>" as Discord's do.
std::string unique_discord_pipe(int number = 0);

/// Plays Discord on a named pipe (a name as the client opens it, "\\?\pipe\..."): records every
/// frame, answers a handshake with READY and a SET_ACTIVITY with its nonce. One client at a
/// time; a new one replaces the old. The same promises as the Unix-socket FakeDiscord.
class FakeDiscordPipe {
public:
    /// Creates the pipe's first instance at once, so a client can connect as soon as this returns.
    explicit FakeDiscordPipe(std::string pipe_name);
    ~FakeDiscordPipe();
    FakeDiscordPipe(const FakeDiscordPipe&) = delete;
    FakeDiscordPipe& operator=(const FakeDiscordPipe&) = delete;

    /// The next handshake is answered with these bytes instead of READY. With a `pace`, one byte
    /// is sent per pace, as a peer that trickles does, until the client goes away.
    void answer_next_handshake_with(std::string raw, std::chrono::milliseconds pace = {});
    /// Likewise for the answer to the next SET_ACTIVITY.
    void answer_next_activity_with(std::string raw, std::chrono::milliseconds pace = {});
    /// Writes raw bytes to the connected client.
    void send_to_client(const std::string& raw);
    /// Disconnects the current client; the server keeps listening.
    void drop_client();

    std::vector<ReceivedFrame> frames() const;
    /// Waits (generously) until `count` frames match, and returns the matching ones (maybe fewer).
    std::vector<ReceivedFrame> wait_for_frames(std::size_t count,
                                               const std::function<bool(const ReceivedFrame&)>& match) const;
    /// The `activity` objects of the SET_ACTIVITY commands received, once `count` have arrived.
    std::vector<nlohmann::json> wait_for_activities(std::size_t count) const;

private:
    struct Answer {
        std::string raw;
        std::chrono::milliseconds pace{};
    };
    void serve();
    bool handle_frame(void* pipe, int connection);
    void send_answer(void* pipe, const Answer& answer);

    std::wstring name_;
    void* listening_ = nullptr;  // the instance the next client connects to
    mutable std::mutex mutex_;
    void* client_ = nullptr;  // guarded
    int connections_ = 0;
    std::optional<Answer> handshake_answer_;
    std::optional<Answer> activity_answer_;
    std::vector<ReceivedFrame> frames_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace quorvel::test
