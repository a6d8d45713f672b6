/*
 * Tests how discord_ipc_endpoints builds Discord socket paths from the temp-folder environment
 * variables, and that a client given that list talks to the first socket in list order that has a
 * listener. The fixture saves the four variables before each test and restores or unsets them
 * afterwards, so tests can change them freely without affecting later ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/discord_endpoints.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/presence_client.hpp"
#include "support/fake_discord.hpp"

namespace quorvel::presence {
namespace {

/// Sets the folders Discord's sockets are looked for in, and puts the old values back.
class DiscordFolders : public ::testing::Test {
protected:
    // The order here is the order of `saved`, so TearDown restores each variable by its index.
    static constexpr const char* names[] = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};
    void SetUp() override {
        for (auto* name : names) {
            const char* value = std::getenv(name);
            // A variable that was unset is saved as nullopt, so TearDown unsets it again rather
            // than setting it to an empty string.
            saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        // Both setenv and unsetenv return int, which lets them share the two branches of the
        // conditional.
        for (std::size_t i = 0; i < saved.size(); ++i)
            saved[i] ? ::setenv(names[i], saved[i]->c_str(), 1) : ::unsetenv(names[i]);
    }
    std::vector<std::optional<std::string>> saved;
};

TEST_F(DiscordFolders, EachBaseThenItsFlatpakAndSnapFoldersThenNumbers) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    ::setenv("TMPDIR", "", 1);  // empty: skipped
    ::unsetenv("TMP");
    ::setenv("TEMP", "/var/tmp/", 1);
    auto endpoints = platform::discord_ipc_endpoints();
    // The three bases are XDG_RUNTIME_DIR, TEMP and /tmp, which appears at index 80 without being
    // set. Each base has four folders (plain, app, .flatpak, snap), each with ten numbers. For
    // example, index 39 is base 0, folder 3 (snap), number 9, and index 119 is base 2, folder 3,
    // number 9.
    ASSERT_EQ(endpoints.size(), 3u * 4u * 10u);
    struct Case {
        std::size_t index;
        const char* path;
    } cases[] = {
        {0, "/run/user/7/discord-ipc-0"},
        {9, "/run/user/7/discord-ipc-9"},
        {10, "/run/user/7/app/com.discordapp.Discord/discord-ipc-0"},
        {20, "/run/user/7/.flatpak/com.discordapp.Discord/xdg-run/discord-ipc-0"},
        {39, "/run/user/7/snap.discord/discord-ipc-9"},
        {40, "/var/tmp/discord-ipc-0"},
        {80, "/tmp/discord-ipc-0"},
        {119, "/tmp/snap.discord/discord-ipc-9"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(endpoints[c.index], c.path);
    }
}

TEST_F(DiscordFolders, FlatpakSocketInRuntimeDirWinsOverPlainSocketInTmpdir) {
    test::TempFolder runtime, tmp;
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    ::setenv("TMPDIR", tmp.path.c_str(), 1);
    test::FakeDiscord in_tmpdir(tmp.path / "discord-ipc-0");
    // XDG_RUNTIME_DIR's folders all come before TMPDIR's in the list, so the flatpak socket is
    // reached before the plain one in the temp folder.
    test::FakeDiscord flatpak(runtime.path / "app/com.discordapp.Discord/discord-ipc-0");

    presence::PresenceClient client({.application_id = "1234567890123456789",
                                     .endpoints = platform::discord_ipc_endpoints(),
                                     .check_interval = std::chrono::milliseconds(20)});
    client.enable();
    // Opcode 0 is the handshake, so one such frame shows the client connected here; at that moment
    // the other peer must have received nothing.
    EXPECT_EQ(flatpak.wait_for_frames(1, [](auto& f) { return f.opcode == 0; }).size(), 1u);
    EXPECT_TRUE(in_tmpdir.frames().empty());
}

}  // namespace
}  // namespace quorvel::presence
