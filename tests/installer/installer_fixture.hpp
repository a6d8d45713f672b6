#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "installer/download_archive.hpp"
#include "presence/presence_updates.hpp"
#include "profile/current_profile.hpp"
#include "runtime/console.hpp"
#include "runtime/main_window.hpp"
#include "support/console_capture.hpp"
#include "support/content_host.hpp"
#ifdef _WIN32
#include <windows.h>

#include "platform/discord_endpoints.hpp"
#include "platform/windows_text.hpp"
#include "support/fake_discord_pipe.hpp"
#else
#include "support/fake_discord.hpp"
#endif
#include "support/https_server.hpp"
#include "support/recording_window.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_folder.hpp"
#include "support/trusted_client.hpp"
#include "support/zip_builder.hpp"

namespace quorvel::test {

namespace fs = std::filesystem;

/// An archive server that goes silent is given up on after this long here (a minute in the
/// program), so the stall cases end quickly; loopback peers that work never pause this long.
inline constexpr std::chrono::seconds download_stall_timeout{2};

/// Writes each page event into the captured console as "event <name> <payload>", so that one
/// list shows standard output, standard error and page events in the order they happened.
class TimelineWindow : public EventSink {
public:
    Result<> emit(std::string_view event, const std::string& payload_json) override {
        console::out("event " + std::string(event) + " " + payload_json);
        return {};
    }
};

inline std::string event_line(const std::string& name, const std::string& text) {
    return "event " + name + " " + ev(name, text).payload_json;
}

inline std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// A path as UTF-8 text, as the launcher builds its paths.
inline std::string utf8_text(const fs::path& path) {
    const auto text = path.u8string();
    return {text.begin(), text.end()};
}

/// A path from UTF-8 text (a plain std::string is read in the ANSI code page on Windows).
inline fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

/// The system's text for a name that is not there, as the launcher reports it.
inline std::string no_such_file_text() {
#ifdef _WIN32
    return platform::windows_error_text(ERROR_FILE_NOT_FOUND);
#else
    return "No such file or directory";
#endif
}

/// `text` as the system writes a path: on Windows with "\\" where the launcher wrote "/".
inline std::string native_text(std::string text) {
#ifdef _WIN32
    std::replace(text.begin(), text.end(), '/', '\\');
#endif
    return text;
}

/// What a test game does after recording how it was started, in this order.
struct GameSteps {
    /// Started beside a running game ("running" beside it), it makes "second" and exits 0.
    bool leave_if_running = false;
    /// Makes "running" beside itself.
    bool mark_running = false;
    /// Waits until "release" appears beside it.
    bool hold = false;
};

#ifndef _WIN32
/// A sh game: records its arguments (one per line, after their count) in "received_args.txt" and
/// its open descriptors in "open_fds.txt" beside itself, runs `extra` and exits with `exit_code`.
inline std::string shell_game(int exit_code, const std::string& extra) {
    return "#!/bin/sh\n"
           "here=$(dirname \"$0\")\n"
           "printf '%s\\n' \"$#\" \"$@\" > \"$here/received_args.txt\"\n"
           "ls /proc/self/fd > \"$here/open_fds.txt\"\n" +
           extra + "exit " + std::to_string(exit_code) + "\n";
}
#endif

/// A game launcher (mc.exe's bytes) that records its arguments (one per line, after their count)
/// in "received_args.txt" beside itself, takes `steps` and exits with `exit_code`. On POSIX a sh
/// script, which also lists its open descriptors in "open_fds.txt"; on Windows the test game
/// program (installer/children/test_game.cpp) with its steps written after its image.
inline std::string game_script(int exit_code, GameSteps steps = {}) {
#ifdef _WIN32
    static const std::string program = read_bytes(QUORVEL_TEST_GAME);
    return program + "\nquorvel-test-game " + std::to_string(exit_code) + " " + (steps.leave_if_running ? "1" : "0") +
           " " + (steps.mark_running ? "1" : "0") + " " + (steps.hold ? "1" : "0") + "\n";
#else
    std::string extra;
    if (steps.leave_if_running) extra += "if [ -e \"$here/running\" ]; then touch \"$here/second\"; exit 0; fi\n";
    if (steps.mark_running) extra += "touch \"$here/running\"\n";
    if (steps.hold) extra += "while [ ! -e \"$here/release\" ]; do sleep 0.01; done\n";
    return shell_game(exit_code, extra);
#endif
}

#ifdef _WIN32
using TestDiscord = FakeDiscordPipe;
#else
using TestDiscord = FakeDiscord;
#endif

/// Set in a second launcher a test starts (this test program run again): the application-data
/// folder it shares with the first.
inline constexpr const char* shared_app_data_variable = "QUORVEL_TEST_SHARED_APP_DATA";

/// One Discord for the whole program: the presence client is process-wide and picks its endpoints
/// once, so the first installer test makes it, whichever runs first. Connected before any run.
inline TestDiscord& discord() {
    static TestDiscord* fake = [] {
#ifdef _WIN32
        // Windows has one pipe namespace for every program (the installer tests hold a CTest lock
        // for it), so the client's first pipe is the test's. A second launcher started by a test
        // talks to the first one's Discord, as two launchers on a machine would; its own stays
        // unvisited.
        if (std::getenv(shared_app_data_variable) != nullptr) {
            static FakeDiscordPipe unvisited(unique_discord_pipe());
            return &unvisited;
        }
        static FakeDiscordPipe instance(platform::discord_ipc_endpoints().front());
#else
        static TempFolder runtime;
        static ScopedEnvironment environment;
        environment.set("XDG_RUNTIME_DIR", runtime.path.string());
        static FakeDiscord instance(runtime.path / "discord-ipc-0");
#endif
        (void)presence::presence_idle();
        instance.wait_for_activities(1);
        return &instance;
    }();
    return *fake;
}

/// A fresh APPDATA in a temporary folder, a loopback content server trusted through the test CA,
/// the window slot filled, Discord listening, and every console line captured.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)discord();
        root = temp.path;
        app_data = root / "appdata";
        fs::create_directories(app_data);
        environment.set("APPDATA", utf8_text(app_data));
        trust_test_ca(download_stall_timeout);
        // The cuts here are made on purpose: the retries need not wait as long as on a real network.
        installer::set_download_retries({.retries = 3, .first_pause = std::chrono::milliseconds(10)});
        test::point_content_host(server.host());
        window = std::make_shared<RecordingWindow>();
        main_window().set(window);
        set_profile("Pack One", server.base_url() + "/packs/", "1.0");
    }

    void TearDown() override { main_window().set(nullptr); }

    static void set_profile(const std::string& instance, const std::string& web, const std::string& version) {
        profile::current_profile().instance.set(instance);
        profile::current_profile().web.set(web);
        profile::current_profile().version.set(version);
    }

    /// The instance folder as the launcher builds it.
    std::string folder(const std::string& instance = "Pack One") const {
        return utf8_text(app_data) + "/.ProyectByQuorvelLauncher/" + instance;
    }

    /// Serves a ZIP archive built from `entries` at `path`.
    void serve_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
        auto file = root / "served.zip";
        write_zip(file, entries);
        server.route(path, {.status = 200, .body = read_bytes(file), .content_type = "application/zip"});
    }

    TempFolder temp;
    ScopedEnvironment environment;  // every variable a test sets, back as it was at its end
    HttpsServer server;
    fs::path root;
    fs::path app_data;
    std::shared_ptr<RecordingWindow> window;
    test::ConsoleCapture capture;
};

}  // namespace quorvel::test
