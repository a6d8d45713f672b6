#pragma once
#include <gtest/gtest.h>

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
#include "support/fake_discord.hpp"
#include "support/https_server.hpp"
#include "support/recording_window.hpp"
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

/// A game launcher that records its arguments (one per line, after their count) in
/// "received_args.txt" and its open descriptors in "open_fds.txt" beside itself, runs `extra` and
/// exits with `exit_code`.
inline std::string game_script(int exit_code, const std::string& extra = "") {
    return "#!/bin/sh\n"
           "here=$(dirname \"$0\")\n"
           "printf '%s\\n' \"$#\" \"$@\" > \"$here/received_args.txt\"\n"
           "ls /proc/self/fd > \"$here/open_fds.txt\"\n" +
           extra + "exit " + std::to_string(exit_code) + "\n";
}

/// One Discord for the whole program: the presence client is process-wide and picks its socket
/// once, so the first installer test makes it, whichever runs first. Connected before any run.
inline FakeDiscord& discord() {
    static TempFolder runtime;
    static FakeDiscord* fake = [] {
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        static FakeDiscord instance(runtime.path / "discord-ipc-0");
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
        char pattern[] = "/tmp/quorvel-installer-XXXXXX";
        root = mkdtemp(pattern);
        app_data = root / "appdata";
        fs::create_directories(app_data);
        setenv("APPDATA", app_data.c_str(), 1);
        trust_test_ca(download_stall_timeout);
        // The cuts here are made on purpose: the retries need not wait as long as on a real network.
        installer::set_download_retries({.retries = 3, .first_pause = std::chrono::milliseconds(10)});
        test::point_content_host(server.host());
        window = std::make_shared<RecordingWindow>();
        main_window().set(window);
        set_profile("Pack One", server.base_url() + "/packs/", "1.0");
    }

    void TearDown() override {
        main_window().set(nullptr);
        unsetenv("APPDATA");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static void set_profile(const std::string& instance, const std::string& web, const std::string& version) {
        profile::current_profile().instance.set(instance);
        profile::current_profile().web.set(web);
        profile::current_profile().version.set(version);
    }

    /// The instance folder as the launcher builds it.
    std::string folder(const std::string& instance = "Pack One") const {
        return app_data.string() + "/.ProyectByQuorvelLauncher/" + instance;
    }

    /// Serves a ZIP archive built from `entries` at `path`.
    void serve_zip(const std::string& path, const std::vector<ZipEntry>& entries) {
        auto file = root / "served.zip";
        write_zip(file, entries);
        server.route(path, {.status = 200, .body = read_bytes(file), .content_type = "application/zip"});
    }

    HttpsServer server;
    fs::path root;
    fs::path app_data;
    std::shared_ptr<RecordingWindow> window;
    test::ConsoleCapture capture;
};

}  // namespace quorvel::test
