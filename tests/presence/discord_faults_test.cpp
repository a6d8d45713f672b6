// A Discord that misbehaves at the handshake: it accepts and never answers, answers garbage, or
// announces a 4 GiB frame. The launcher's updates (the idle one at start-up, the ones around a
// game) return without waiting on it, the worker gives the peer up and delivers the latest
// activity once Discord behaves, and the process's memory stays flat.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>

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

TEST(DiscordFaults, UpdatesNeverWaitOnABrokenDiscordAndTheLatestArrivesOnceItBehaves) {
    const Activity idle{.state = "Esperando En El Launcher...", .start = 1700000000, .large_image = "logo"};
    const Activity playing{.state = "Jugando a 'Pack'", .start = 1700000000, .large_image = "big", .small_image = "small"};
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
            PresenceClient client({.application_id = "1234567890123456789",
                                   .endpoints = {(folder.path / "discord-ipc-0").string()}});
            client.enable();
            // Start-up's idle update, then a game's two: each hands its activity over and returns
            // while the worker is still caught in the broken handshake.
            ASSERT_TRUE(client.set_activity(idle));
            ASSERT_TRUE(client.set_activity(playing));
            ASSERT_TRUE(client.set_activity(idle));

            // The broken exchange is given up; the next connection gets READY and the latest state.
            auto delivered = discord.wait_for_activities(1);
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(delivered[0]["state"], idle.state);
            auto handshakes = discord.wait_for_frames(2, [](const test::ReceivedFrame& f) { return f.opcode == 0; });
            EXPECT_EQ(handshakes.size(), 2u);
        }
        EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024) << "peak memory grew by more than 64 MiB";
    }
}

}  // namespace
}  // namespace quorvel::presence
