// Discord on Windows: the client talks to a real named-pipe peer (tests/support/fake_discord_pipe),
// with the same frames, answers and time limits as over the Unix socket.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/discord_endpoints.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/presence_client.hpp"
#include "presence/rpc_connection.hpp"
#include "presence/rpc_messages.hpp"
#include "support/fake_discord_pipe.hpp"

namespace quorvel::presence {
namespace {

using namespace std::chrono_literals;
using test::FakeDiscordPipe;

// The same id appears verbatim in the expected handshake payload below, so changing one means
// changing the other.
constexpr const char* app_id = "1234567890123456789";
// The state holds non-ASCII text and quotes, so the activity reaching the pipe is compared with
// activity_json's output rather than a hand-written string.
const Activity playing{
    .state = "Jugando a 'Pack ñ'", .start = 1700000000, .large_image = "big", .small_image = "small"};

// Checks only the first and the last of the ten names.
TEST(DiscordPipe, TheClientLooksForDiscordsTenPipesInOrder) {
    const auto endpoints = platform::discord_ipc_endpoints();
    ASSERT_EQ(endpoints.size(), 10u);
    EXPECT_EQ(endpoints.front(), R"(\\?\pipe\discord-ipc-0)");
    EXPECT_EQ(endpoints.back(), R"(\\?\pipe\discord-ipc-9)");
}

TEST(DiscordPipe, TheFirstPipeThatOpensGetsTheHandshakeThenTheActivityWithOurProcess) {
    // Only `present` gets a listener, so the client has to fail on `missing` and move on to the
    // second endpoint.
    const std::string missing = test::unique_discord_pipe(0);
    const std::string present = test::unique_discord_pipe(1);
    FakeDiscordPipe discord(present);
    PresenceClient client({.application_id = app_id, .endpoints = {missing, present}, .check_interval = 20ms});
    client.enable();
    ASSERT_TRUE(client.set_activity(playing));

    // The predicate accepts every frame, so these are the first two the peer got: the handshake
    // (opcode 0), then the activity (opcode 1).
    auto frames = discord.wait_for_frames(2, [](auto&) { return true; });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].opcode, 0u);
    EXPECT_EQ(frames[0].payload, R"({"v":1,"client_id":"1234567890123456789"})");
    EXPECT_EQ(frames[1].opcode, 1u);
    EXPECT_EQ(frames[1].body["cmd"], "SET_ACTIVITY");
    EXPECT_EQ(frames[1].body["args"]["pid"], ::GetCurrentProcessId());
    // Round-tripping through dump and parse gives a plain JSON value to compare with the body the
    // peer parsed.
    EXPECT_EQ(frames[1].body["args"]["activity"], nlohmann::json::parse(activity_json(playing).dump()));
}

TEST(DiscordPipe, ADroppedPipeIsReconnectedAndGetsTheLatestActivity) {
    const std::string pipe = test::unique_discord_pipe();
    FakeDiscordPipe discord(pipe);
    PresenceClient client({.application_id = app_id, .endpoints = {pipe}, .check_interval = 20ms});
    client.enable();
    ASSERT_TRUE(client.set_activity(playing));
    ASSERT_EQ(discord.wait_for_activities(1).size(), 1u);

    discord.drop_client();
    const Activity idle{.state = "Esperando En El Launcher...", .start = 1700000000, .large_image = "small"};
    ASSERT_TRUE(client.set_activity(idle));
    // Filtering on connection 2 with opcode 1 skips the reconnect's handshake and anything sent on
    // the first connection.
    auto again =
        discord.wait_for_frames(1, [](const test::ReceivedFrame& f) { return f.connection == 2 && f.opcode == 1; });
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].body["args"]["activity"]["state"], idle.state);
}

// Each exchange ends at its time limit with the same texts as over a Unix socket, however the
// peer behaves: silent, trickling bytes, or gone.
TEST(DiscordPipe, AnExchangeEndsAtItsTimeLimitOrWhenThePeerGoes) {
    struct Row {
        const char* what;
        std::string handshake_answer;
        std::chrono::milliseconds pace;
        const char* error;
    };
    // The first two rows must hit the 300 ms limit given to open: 200 bytes at 50 ms each take at
    // least 10 s. The third row gets a close frame (opcode 2) whose code and message appear in the
    // error text.
    const Row rows[] = {
        {"accepts and never answers", "", 0ms, "Discord no respondió a tiempo"},
        {"trickles a frame one byte at a time", test::raw_frame(1, std::string(200, ' ')), 50ms,
         "Discord no respondió a tiempo"},
        {"closes at once", test::raw_frame(2, R"({"code":4000,"message":"Invalid client ID"})"), 0ms,
         "Discord cerró la conexión (4000): Invalid client ID"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string pipe = test::unique_discord_pipe();
        FakeDiscordPipe discord(pipe);
        // An empty answer makes the peer accept and stay silent; a zero pace sends the whole
        // answer at once.
        discord.answer_next_handshake_with(row.handshake_answer, row.pace);
        auto connection = RpcConnection::open(pipe, app_id, 300ms);
        ASSERT_FALSE(connection);
        EXPECT_EQ(connection.error().text, row.error);
    }
}

TEST(DiscordPipe, APipeThatDoesNotExistFailsNamingIt) {
    const std::string pipe = test::unique_discord_pipe();
    // Nothing listens on this fresh name. Only the prefix naming the pipe is checked, since the
    // rest of the text is not fixed by this test.
    auto connection = RpcConnection::open(pipe, app_id, 300ms);
    ASSERT_FALSE(connection);
    EXPECT_TRUE(connection.error().text.starts_with("No se pudo conectar a " + pipe + ": ")) << connection.error().text;
}

}  // namespace
}  // namespace quorvel::presence
#endif
