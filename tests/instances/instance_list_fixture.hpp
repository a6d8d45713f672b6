#pragma once
#include <gtest/gtest.h>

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
#include "support/documents_folder.hpp"
#include "support/https_server.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// A private home folder per test with the Documents folder in it (a fresh temporary one), the
/// content host on a loopback server that knows no profile, the five commands, and captured lines.
class InstanceList : public ::testing::Test {
protected:
    void SetUp() override {
        if (!documents_folder_can_move()) GTEST_SKIP() << "moves the user's Documents folder: run under wine only";
        home = sandbox.path();
        environment.set("HOME", utf8_text(home));
        environment.set("XDG_CONFIG_HOME", utf8_text(home / ".config"));
        documents.emplace(home / "Documents");
        ASSERT_TRUE(documents->set());
        clear_documents();
        trust_test_ca();
        test::point_content_host(server.host());
        main_window().set(nullptr);
        instances::register_list_commands(commands);
        reset("kept");
    }

    /// Starts from no launcher folder: the Documents folder goes too where the launcher may have to
    /// make it, and stays, empty, where the system always has one.
    void clear_documents() const {
        std::filesystem::remove_all(home / "Documents");
        if (system_keeps_documents_folder) std::filesystem::create_directories(home / "Documents");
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

    Sandbox sandbox;
    ScopedEnvironment environment;
    std::optional<DocumentsFolder> documents;
    std::filesystem::path home;
    HttpsServer server;
    CommandTable commands;
    test::ConsoleCapture capture;
};

}  // namespace quorvel::test
