#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "instances/list_commands.hpp"
#include "runtime/current_gamekey.hpp"
#include "runtime/main_window.hpp"
#include "support/console_capture.hpp"
#include "support/content_host.hpp"
#include "support/https_server.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// A private home folder per test (so the Documents folder is a fresh temporary one), the content
/// host on a loopback server that knows no profile, the five commands, and captured lines.
class InstanceList : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name)) saved_env_.emplace_back(name, value);
        char pattern[] = "/tmp/quorvel-instances-XXXXXX";
        home = mkdtemp(pattern);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        trust_test_ca();
        test::point_content_host(server.host());
        main_window().set(nullptr);
        instances::register_list_commands(commands);
        reset("kept");
    }
    void TearDown() override {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        for (auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(home);
    }

    void reset(const std::string& key) {
        current_gamekey().set(key);
        capture.clear();
    }

    Result<nlohmann::json> run(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
        return (*commands.find(command))(args);
    }

    /// The four lines of a profile load that finds no profile for `encoded_key`.
    Lines loads(const std::string& encoded_key) const {
        return {"-----> Aqui incia JSON.", "https://" + server.host() + "/launchs/" + encoded_key + ".json",
                "-----> Aqui incia nope.", "Sin instancia"};
    }

    std::filesystem::path folder() const { return home / "Documents" / "QuorvelLauncher"; }
    std::filesystem::path file() const { return folder() / "config.json"; }

    void write_file(const std::string& bytes) const {
        std::filesystem::create_directories(folder());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    std::optional<std::string> file_bytes() const {
        if (!std::filesystem::exists(file())) return std::nullopt;
        std::ifstream in(file(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::filesystem::path home;
    HttpsServer server;
    CommandTable commands;
    test::ConsoleCapture capture;

private:
    std::vector<std::pair<std::string, std::string>> saved_env_;
};

}  // namespace quorvel::test
