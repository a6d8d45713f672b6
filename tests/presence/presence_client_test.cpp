/*
 * Drives PresenceClient over Unix sockets against FakeDiscord peers created in a temporary folder.
 * The client holds the latest activity, and a worker connects, handshakes and sends it, so
 * set_activity returns at once and tests then wait on the frames the peer logs. Frames are
 * filtered by connection number to tell the first connection from a reconnect. Cases cover Discord
 * starting late, dropped or misbehaving peers, ping answers, exchanges stalled until io_timeout
 * cuts them, and a socket that another user listens on.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "presence/presence_client.hpp"
#include "presence/rpc_messages.hpp"
#include "support/fake_discord.hpp"

namespace quorvel::presence {
namespace {

using namespace std::chrono_literals;
using test::FakeDiscord;
using test::ReceivedFrame;

constexpr const char* app_id = "1234567890123456789";

const Activity waiting{
    .state = "Esperando En El Launcher...", .start = 1700000000, .large_image = "logo", .small_image = std::nullopt};
const Activity playing{.state = "Jugando a 'Pack'", .start = 1700000000, .large_image = "big", .small_image = "small"};

// Round-trips activity_json through text so the result compares equal to the body the fake peer
// parsed from the wire.
nlohmann::json as_json(const Activity& activity) { return nlohmann::json::parse(activity_json(activity).dump()); }

// Connection numbers count the peer's accepts starting from 1, so connection 2 is the client's
// reconnect.
bool activity_on(const ReceivedFrame& frame, int connection) {
    return frame.connection == connection && frame.opcode == 1 && frame.body.value("cmd", "") == "SET_ACTIVITY";
}

// Polls every 10 ms for up to 20 s and returns false on timeout, so the caller's ASSERT fails
// instead of the test hanging.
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
    // The client is given only the one socket path in the fixture's folder; a long check_interval
    // leaves the worker idle until an update wakes it.
    std::unique_ptr<PresenceClient> make_client(std::chrono::milliseconds check_interval = 20ms) {
        return std::make_unique<PresenceClient>(PresenceClient::Options{
            .application_id = app_id, .endpoints = {socket.string()}, .check_interval = check_interval});
    }
    test::TempFolder folder;
    // Nothing exists at this path until a FakeDiscord is made on it, which lets a test start the
    // client first.
    std::filesystem::path socket = folder.path / "discord-ipc-0";
};

TEST_F(PresenceClientTest, DiscordStartedLaterGetsHandshakeThenLatestActivity) {
    auto client = make_client();
    client->enable();
    ASSERT_TRUE(client->set_activity(playing));
    ASSERT_TRUE(client->set_activity(waiting));  // only the latest reaches Discord
    // No peer listens yet, so both updates above succeeded without any connection.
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
    // Each SET_ACTIVITY carries a fresh string nonce; the test below shows it differs between
    // messages on the same connection.
    EXPECT_TRUE(frames[1].body["nonce"].is_string());

    // Once connected an update goes out on the same connection.
    ASSERT_TRUE(wait_until([&] { return client->connected(); }));
    ASSERT_TRUE(client->set_activity(playing));
    // The activity sent at connect time and this update both arrive on connection 1, so the client
    // did not reconnect to send the update.
    auto sent = discord.wait_for_frames(2, [](auto& f) { return activity_on(f, 1); });
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body["args"]["activity"], as_json(playing));
    EXPECT_NE(sent[1].body["nonce"], frames[1].body["nonce"]);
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
    // The oversized frame uses the same header that rpc_frame_test refuses as one byte over 64
    // KiB.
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
    // A fresh peer per case restarts connection numbering, so connection 2 is always this case's
    // reconnect.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDiscord discord(socket);
        // At the handshake the bad bytes take the place of the peer's answer; the other cases let
        // the handshake and the first activity through, then inject the bytes.
        if (c.during_handshake) discord.answer_next_handshake_with(c.raw);
        auto client = make_client();
        client->enable();
        ASSERT_TRUE(client->set_activity(waiting));
        if (!c.during_handshake) {
            ASSERT_EQ(discord.wait_for_activities(1).size(), 1u);
            discord.send_to_client(c.raw);
        }
        // Every case must end the same way: the client drops the bad connection and sends the
        // activity it holds on a new one.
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

    // The payload has more than a nonce, so the test can show the pong echoes it byte for byte.
    const std::string payload = R"({"nonce":"ping-7","x":[1,2]})";
    discord.send_to_client(test::raw_frame(3, payload));
    auto pongs = discord.wait_for_frames(1, [](auto& f) { return f.opcode == 4; });
    ASSERT_EQ(pongs.size(), 1u);
    EXPECT_EQ(pongs[0].payload, payload);
    // Answering a ping must not cost the connection.
    EXPECT_TRUE(client->connected());
}

TEST_F(PresenceClientTest, UpdateWakesTheWorkerWhichReconnectsOnceWhenTheConnectionBroke) {
    auto discord = std::make_unique<FakeDiscord>(socket);
    // A worker that checks only when woken, so the update alone meets the broken connection.
    auto client = make_client(std::chrono::hours(1));
    client->enable();
    ASSERT_TRUE(wait_until([&] { return client->connected(); }));

    discord->drop_client();
    // The update succeeds although the connection is broken; the worker, woken by it, finds the
    // break and reconnects once.
    EXPECT_TRUE(client->set_activity(playing));
    auto resent = discord->wait_for_frames(1, [](auto& f) { return activity_on(f, 2); });
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0].body["args"]["activity"], as_json(playing));

    // With Discord gone the update still returns at once; the worker gives the connection up.
    discord.reset();
    EXPECT_TRUE(client->set_activity(waiting));
    EXPECT_TRUE(wait_until([&] { return !client->connected(); }));
}

// A frame header that announces 60,000 bytes; trickled, its payload takes hours to arrive.
const std::string endless_frame = test::raw_frame(1, std::string(60000, ' '));

TEST_F(PresenceClientTest, AnUpdateNeverWaitsOnAStuckDiscordWhoseExchangeIsGivenUp) {
    // The 500 ms io_timeout is what cuts the trickled answer; the 20 s wait below only guards
    // against a hang.
    auto client = std::make_unique<PresenceClient>(PresenceClient::Options{
        .application_id = app_id, .endpoints = {socket.string()}, .check_interval = 20ms, .io_timeout = 500ms});
    std::future<Result<>> update;  // destroyed after the peer, which ends the trickle
    FakeDiscord discord(socket);
    client->enable();
    ASSERT_TRUE(wait_until([&] { return client->connected(); }));

    // This answer replaces the reply to the next SET_ACTIVITY and is sent one byte every 100 ms.
    discord.answer_next_activity_with(endless_frame, 100ms);
    // Running the update on another thread turns a blocking set_activity into a failed wait_for
    // instead of a hung test.
    update = std::async(std::launch::async, [&] { return client->set_activity(playing); });
    ASSERT_EQ(update.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(update.get());
    // The worker gave the stalled answer up as a whole, reconnected and sent the activity again.
    auto again = discord.wait_for_frames(1, [](auto& f) { return activity_on(f, 2); });
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].body["args"]["activity"], as_json(playing));
}

TEST_F(PresenceClientTest, APeerThatStallsTheHandshakeIsGivenUpForTheNextEndpoint) {
    std::string pings;
    // A hundred pings and no READY: if each ping is answered, the peer can keep the handshake
    // going without ever finishing it.
    for (int i = 0; i < 100; ++i) pings += test::raw_frame(3, R"({"n":1})");
    struct Case {
        const char* name;
        std::string answer;
        std::chrono::milliseconds pace;
    } cases[] = {
        {"trickles a frame byte by byte", endless_frame, 100ms},
        {"sends pings instead of READY", pings, 0ms},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDiscord stalling(folder.path / "discord-ipc-0");
        stalling.answer_next_handshake_with(c.answer, c.pace);
        FakeDiscord discord(folder.path / "discord-ipc-1");
        PresenceClient client(
            {.application_id = app_id,
             .endpoints = {(folder.path / "discord-ipc-0").string(), (folder.path / "discord-ipc-1").string()},
             .check_interval = 20ms,
             .io_timeout = 500ms});
        client.enable();
        ASSERT_TRUE(client.set_activity(waiting));
        // The activity reaching the second peer shows the stalled first endpoint was given up.
        ASSERT_EQ(discord.wait_for_activities(1).size(), 1u);
        // Pings count against the frames one exchange may read.
        auto pongs = std::ranges::count_if(stalling.frames(), [](auto& f) { return f.opcode == 4; });
        // For the trickling peer no pong is expected at all; for the pinging peer fewer than 100
        // pongs means the client stopped before the pings ran out.
        EXPECT_LT(pongs, 100);
    }
}

// Reports what a client did to a socket that another user listens on.
struct ForeignPeerReport {
    // Stays false, and bytes_received stays -1, if no client connects within the child's 20 s
    // wait.
    bool accepted = false;
    long bytes_received = -1;
};

// Binds `path`, then in a child process becomes the user nobody, listens, and reports through
// `report` whether a client connected and how many bytes it sent before going away.
pid_t listen_as_another_user(const std::filesystem::path& path, int report_fd, int listening_fd) {
    // Binding happens while still root and before fork; only listening, accepting and reading
    // happen after the child drops to nobody.
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Returns -1 if the socket or the bind fails, which the caller's ASSERT_GT turns into a test
    // failure.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    pid_t child = ::fork();
    // The parent closes its copy, so only the child holds the listening socket.
    if (child != 0) {
        ::close(listener);
        return child;
    }
    // The report is written through the pipe as the struct's raw bytes, and the child's exit
    // status says whether all of them went out.
    ForeignPeerReport report;
    // The group is changed before the user, because after setuid gives up root, setgid would no
    // longer be allowed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(listener, 1) != 0) ::_exit(1);
    // Written only after listen succeeded, so the test does not start its client before
    // connections can be accepted.
    if (::write(listening_fd, "L", 1) != 1) ::_exit(1);
    pollfd waiting{listener, POLLIN, 0};
    // The 20 s bound keeps the child from waiting forever if the client never connects.
    if (::poll(&waiting, 1, 20000) == 1) {
        int client = ::accept(listener, nullptr, nullptr);
        report.accepted = client >= 0;
        report.bytes_received = 0;
        char buffer[256];
        // Counts bytes until the client closes (read returns 0), read fails, or 20 s pass with
        // nothing to read.
        for (pollfd readable{client, POLLIN, 0}; ::poll(&readable, 1, 20000) == 1;) {
            ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) break;
            report.bytes_received += got;
        }
    }
    ::_exit(::write(report_fd, &report, sizeof report) == sizeof report ? 0 : 1);
}

TEST_F(PresenceClientTest, ASocketListenedOnByAnotherUserIsSkippedBeforeAnythingIsSent) {
    // setuid and setgid to another user require root.
    if (::geteuid() != 0) GTEST_SKIP() << "listening as another user needs root";
    int report_pipe[2], listening_pipe[2];
    ASSERT_EQ(::pipe(report_pipe), 0);
    ASSERT_EQ(::pipe(listening_pipe), 0);
    auto foreign = folder.path / "discord-ipc-0";
    pid_t child = listen_as_another_user(foreign, report_pipe[1], listening_pipe[1]);
    ASSERT_GT(child, 0);
    char listening = 0;
    // Blocks until the child signals it is listening.
    ASSERT_EQ(::read(listening_pipe[0], &listening, 1), 1);

    FakeDiscord own(folder.path / "discord-ipc-1");
    PresenceClient client({.application_id = app_id,
                           .endpoints = {foreign.string(), (folder.path / "discord-ipc-1").string()},
                           .check_interval = 20ms,
                           .io_timeout = 500ms});
    client.enable();
    ASSERT_TRUE(client.set_activity(waiting));
    EXPECT_EQ(own.wait_for_activities(1).size(), 1u);

    ForeignPeerReport report;
    // The child writes only after the client has closed or gone quiet, so this read also waits for
    // the client to leave the foreign socket.
    EXPECT_EQ(::read(report_pipe[0], &report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::waitpid(child, nullptr, 0);
    for (int fd : {report_pipe[0], report_pipe[1], listening_pipe[0], listening_pipe[1]}) ::close(fd);
    // Accepted but zero bytes means the client connected, then left without sending even the
    // handshake.
    EXPECT_TRUE(report.accepted);
    EXPECT_EQ(report.bytes_received, 0);
}

}  // namespace
}  // namespace quorvel::presence
