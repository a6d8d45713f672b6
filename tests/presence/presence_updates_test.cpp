/*
 * Tests presence_idle and presence_playing end to end. They build activities from the current
 * profile's presence text and images and from the recorded launcher start time, and send them
 * through a process-wide client to a fake Discord socket under XDG_RUNTIME_DIR. The test collects
 * the four activities in order, compares each with the expected JSON, and checks that nothing was
 * printed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "presence/presence_client.hpp"
#include "presence/presence_updates.hpp"
#include "profile/current_profile.hpp"
#include "runtime/settings.hpp"
#include "runtime/start_time.hpp"
#include "support/console_capture.hpp"
#include "support/fake_discord.hpp"

namespace quorvel::presence {
namespace {

// Writes the three profile fields the activities read; the empty strings show how empty values
// come through.
void store_images(const std::string& presence, const std::string& large, const std::string& small) {
    profile::current_profile().presence.set(presence);
    profile::current_profile().large_image.set(large);
    profile::current_profile().small_image.set(small);
}

// The process-wide client is created once per program, by the first update here.
TEST(PresenceUpdates, IdleAndPlayingShowTheProfileCountingFromTheLauncherStart) {
    test::TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    // Every activity's start timestamp must equal this recorded time, not the time of each update.
    record_launcher_start_time();
    const auto start = launcher_start_time();
    store_images("", "", "");
    test::ConsoleCapture capture;

    // Discord not running yet: the update succeeds without waiting for it.
    ASSERT_TRUE(presence_idle());
    // The socket is created after the first update, so the client must find it later by retrying.
    test::FakeDiscord discord(runtime.path / "discord-ipc-0");
    ASSERT_EQ(discord.wait_for_activities(1).size(), 1u);
    EXPECT_EQ(discord.frames().front().payload,
              R"({"v":1,"client_id":")" + settings::discord_application_id() + R"("})");

    // Each update is let through before the next: the client sends only the latest it holds.
    EXPECT_TRUE(presence_playing());
    ASSERT_EQ(discord.wait_for_activities(2).size(), 2u);
    store_images("Cleo's Pack", "pack_large", "pack_small");
    EXPECT_TRUE(presence_playing());
    ASSERT_EQ(discord.wait_for_activities(3).size(), 3u);
    EXPECT_TRUE(presence_idle());

    auto activities = discord.wait_for_activities(4);
    ASSERT_EQ(activities.size(), 4u);
    auto expected = [&](const char* state, nlohmann::json assets) {
        return nlohmann::json{{"state", state}, {"timestamps", {{"start", start}}}, {"assets", std::move(assets)}};
    };
    // The idle activity carries only large_image, and it takes the stored small image: after
    // "pack_small" is stored, idle's large_image becomes "pack_small" (last row).
    EXPECT_EQ(activities[0], expected("Esperando En El Launcher...", {{"large_image", ""}}));
    // With an empty presence the state keeps its quotes, and both images appear even when empty.
    EXPECT_EQ(activities[1], expected("Jugando a ''", {{"large_image", ""}, {"small_image", ""}}));
    EXPECT_EQ(activities[2],
              expected("Jugando a 'Cleo's Pack'", {{"large_image", "pack_large"}, {"small_image", "pack_small"}}));
    EXPECT_EQ(activities[3], expected("Esperando En El Launcher...", {{"large_image", "pack_small"}}));
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
}  // namespace quorvel::presence
