#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/fake_discord.hpp"
#include "presence/presence_client.hpp"
#include "presence/rpc_messages.hpp"

namespace quorvel::presence {
namespace {

using namespace std::chrono_literals;
using test::FakeDiscord;
using test::ReceivedFrame;

constexpr const char* app_id = "1234567890123456789";

const Activity waiting{.state = "Esperando En El Launcher...", .start = 1700000000, .large_image = "logo",
                       .small_image = std::nullopt};
const Activity playing{.state = "Jugando a 'Pack'", .start = 1700000000, .large_image = "big",
                       .small_image = "small"};

nlohmann::json as_json(const Activity& activity) { return nlohmann::json::parse(activity_json(activity).dump()); }

bool activity_on(const ReceivedFrame& frame, int connection) {
    return frame.connection == connection && frame.opcode == 1 && frame.body.value("cmd", "") == "SET_ACTIVITY";
}

bool wait_until(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class PresenceClientTest : public ::testing::Test {
protected:
    std::unique_ptr<PresenceClient> make_client(std::chrono::milliseconds check_interval = 20ms) {
        return std::make_unique<PresenceClient>(PresenceClient::Options{
            .application_id = app_id, .endpoints = {socket.string()}, .check_interval = check_interval});
    }
    test::TempFolder folder;
    std::filesystem::path socket = folder.path / "discord-ipc-0";
};

TEST_F(PresenceClientTest, DiscordStartedLaterGetsHandshakeThenLatestActivity) {
    auto client = make_client();
    client->enable();
    ASSERT_TRUE(client->set_activity(playing));
    ASSERT_TRUE(client->set_activity(waiting));  // only the latest reaches Discord
    EXPECT_FALSE(client->connected());

    FakeDiscord discord(socket);
    auto frames = discord.wait_for_frames(2, [](auto&) { return true; });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].opcode, 0u);
    EXPECT_EQ(frames[0].payload, R"({"v":1,"client_id":"1234567890123456789"})");
    EXPECT_EQ(frames[1].opcode, 1u);
    EXPECT_EQ(frames[1].body["cmd"], "SET_ACTIVITY");
    EXPECT_EQ(frames[1].body["args"]["pid"], ::getpid());
    EXPECT_EQ(frames[1].body["args"]["activity"], as_json(waiting));
    EXPECT_TRUE(frames[1].body["nonce"].is_string());

    // Once connected an update is sent at once: Discord has it when the call returns.
    ASSERT_TRUE(wait_until([&] { return client->connected(); }));
    ASSERT_TRUE(client->set_activity(playing));
    auto last = discord.frames().back();
    EXPECT_EQ(last.body["args"]["activity"], as_json(playing));
    EXPECT_NE(last.body["nonce"], frames[1].body["nonce"]);
}

TEST_F(PresenceClientTest, WorkerReconnectsAfterDiscordClosesAndResendsLatest) {
    FakeDiscord discord(socket);
    auto client = make_client();
    client->enable();
    ASSERT_TRUE(client->set_activity(playing));
    ASSERT_EQ(discord.wait_for_activities(1).size(), 1u);

    discord.drop_client();
    auto again = discord.wait_for_frames(1, [](auto& f) { return activity_on(f, 2); });
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].body["args"]["activity"], as_json(playing));
}

TEST_F(PresenceClientTest, BrokenPeerIsDroppedAndClientReconnects) {
    struct Case {
        const char* name;
        std::string raw;
        bool during_handshake;
    } cases[] = {
        {"malformed JSON", test::raw_frame(1, "{\"cmd\":\"DISP"), false},
        {"not JSON at handshake", test::raw_frame(1, "garbage"), true},
        {"oversized frame", std::string("\x01\x00\x00\x00\x01\x00\x01\x00", 8) + std::string(100, 'x'), false},
        {"unknown opcode", test::raw_frame(9, "{}"), false},
        {"close frame", test::raw_frame(2, R"({"code":4000,"message":"Invalid Client ID"})"), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDiscord discord(socket);
        if (c.during_handshake) discord.answer_next_handshake_with(c.raw);
        auto client = make_client();
        client->enable();
        ASSERT_TRUE(client->set_activity(waiting));
        if (!c.during_handshake) {
            ASSERT_EQ(discord.wait_for_activities(1).size(), 1u);
            discord.send_to_client(c.raw);
        }
        auto again = discord.wait_for_frames(1, [](auto& f) { return activity_on(f, 2); });
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].body["args"]["activity"], as_json(waiting));
    }
}

TEST_F(PresenceClientTest, PingIsAnsweredWithPongCarryingTheSamePayload) {
    FakeDiscord discord(socket);
    auto client = make_client();
    client->enable();
    ASSERT_TRUE(wait_until([&] { return client->connected(); }));

    const std::string payload = R"({"nonce":"ping-7","x":[1,2]})";
    discord.send_to_client(test::raw_frame(3, payload));
    auto pongs = discord.wait_for_frames(1, [](auto& f) { return f.opcode == 4; });
    ASSERT_EQ(pongs.size(), 1u);
    EXPECT_EQ(pongs[0].payload, payload);
    EXPECT_TRUE(client->connected());
}

TEST_F(PresenceClientTest, UpdateReconnectsOnceThenFailsWhenDiscordIsGone) {
    auto discord = std::make_unique<FakeDiscord>(socket);
    // A worker that checks only when woken, so the update alone meets the broken connection.
    auto client = make_client(std::chrono::hours(1));
    client->enable();
    ASSERT_TRUE(wait_until([&] { return client->connected(); }));

    discord->drop_client();
    EXPECT_TRUE(client->set_activity(playing));
    auto resent = discord->wait_for_frames(1, [](auto& f) { return activity_on(f, 2); });
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0].body["args"]["activity"], as_json(playing));

    discord.reset();
    auto result = client->set_activity(waiting);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().text.empty());
    EXPECT_FALSE(client->connected());
}

}  // namespace
}  // namespace quorvel::presence
