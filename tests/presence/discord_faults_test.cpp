// A Discord that misbehaves at the handshake: it accepts and never answers, answers garbage, or
// announces a 4 GiB frame. The launcher's updates (the idle one at start-up, the ones around a
// game) return without waiting on it, the worker gives the peer up and delivers the latest
// activity once Discord behaves, and the process's memory stays flat.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "presence/presence_client.hpp"
#include "support/fake_discord.hpp"

namespace quorvel::presence {
namespace {

using namespace std::chrono_literals;

// The process's peak resident memory so far, in KiB.
long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

std::string garbage() {
    std::mt19937 random(11);
    std::string bytes(4096, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Waits (generously) until the last activity Discord received shows `state`.
bool latest_shown_becomes(const test::FakeDiscord& discord, const std::string& state) {
    for (int i = 0; i < 2000; ++i) {
        auto shown = discord.wait_for_activities(0);
        if (!shown.empty() && shown.back()["state"] == state) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(DiscordFaults, UpdatesNeverWaitOnABrokenDiscordAndTheLatestArrivesOnceItBehaves) {
    const Activity idle{.state = "Esperando En El Launcher...", .start = 1700000000, .large_image = "logo"};
    const Activity playing{
        .state = "Jugando a 'Pack'", .start = 1700000000, .large_image = "big", .small_image = "small"};
    struct Case {
        const char* name;
        std::string handshake_answer;
    } cases[] = {
        {"accepts and never answers", ""},
        {"answers garbage", garbage()},
        {"announces a 4 GiB frame", std::string("\x01\x00\x00\x00\xff\xff\xff\xff", 8) + std::string(1000, '{')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        test::FakeDiscord discord(folder.path / "discord-ipc-0");
        discord.answer_next_handshake_with(c.handshake_answer);
        const long peak_before = peak_resident_kib();
        {
            // The limits the launcher runs with; only the endpoint is the test's.
            PresenceClient client(
                {.application_id = "1234567890123456789", .endpoints = {(folder.path / "discord-ipc-0").string()}});
            client.enable();
            // Start-up's idle update, then a game's two: each hands its activity over and returns,
            // whatever the worker is going through with the broken peer.
            ASSERT_TRUE(client.set_activity(idle));
            ASSERT_TRUE(client.set_activity(playing));
            ASSERT_TRUE(client.set_activity(idle));

            // The broken exchange is given up; a later connection gets READY and ends on the latest state.
            auto handshakes = discord.wait_for_frames(2, [](const test::ReceivedFrame& f) { return f.opcode == 0; });
            EXPECT_GE(handshakes.size(), 2u);
            EXPECT_TRUE(latest_shown_becomes(discord, idle.state));
        }
        EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024) << "peak memory grew by more than 64 MiB";
    }
}

}  // namespace
}  // namespace quorvel::presence
