#include <set>
#include <thread>

#include "instance_list_fixture.hpp"

#ifdef _WIN32
#include "platform/windows_text.hpp"
#endif

namespace quorvel::test {
namespace {

// What the system says of a path that runs through a file: POSIX names the file that is no
// folder, Windows only finds no such path.
#ifdef _WIN32
const std::string path_through_a_file = platform::windows_error_text(ERROR_PATH_NOT_FOUND);
#else
const std::string path_through_a_file = "Not a directory";
#endif

std::string key_number(int i) {
    std::string key = "k";
    key += std::to_string(i);
    return key;
}

TEST_F(InstanceList, WithoutADocumentsFolderEveryCommandFailsAfterItsStartLine) {
    if (system_keeps_documents_folder) GTEST_SKIP() << "the system always names a Documents folder";
    environment.unset("HOME");
    environment.unset("XDG_CONFIG_HOME");
    struct Case {
        std::string command;
        Lines lines;
    } cases[] = {{"getpass", {"-----> Aqui incia reading."}},
                 {"status", {"-----> Aquí inicia status."}},
                 {"next", {"-----> Aqui incia next."}},
                 {"past", {}},
                 {"delete", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        capture.clear();
        auto result = run(c.command, {{"gamekey", "a"}});
        EXPECT_FALSE(result);
        if (!result) {
            EXPECT_EQ(result.error().text, "No document directory found");
        }
        EXPECT_EQ(capture.out_lines(), c.lines);
        EXPECT_EQ(current_gamekey().get(), "kept");
    }
}

TEST_F(InstanceList, AFolderThatCannotBeMadeFailsWithTheSystemsText) {
    std::filesystem::remove_all(home / "Documents");
    std::ofstream(home / "Documents") << "a file where the folder should be";
    auto result = run("getpass");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Not a directory");
    EXPECT_EQ(capture.out_lines(), Lines{"-----> Aqui incia reading."});
}

// The launcher's folder is a plain file: the list counts as absent, and storing it fails.
TEST_F(InstanceList, AFailedWriteLeavesTheKeyAndLoadsNothing) {
    std::filesystem::create_directories(home / "Documents");
    std::ofstream(folder()) << "not a folder";
    for (std::string command : {"status", "next"}) {
        SCOPED_TRACE(command);
        capture.clear();
        auto result = run(command, {{"gamekey", "a"}});
        EXPECT_FALSE(result);
        if (!result) {
            EXPECT_EQ(result.error().text, path_through_a_file);
        }
        EXPECT_EQ(capture.out_lines().size(), 1u);
        EXPECT_EQ(current_gamekey().get(), "kept");
    }
}

TEST_F(InstanceList, OverlappingCommandsLoseNoKeyAndLeaveAWholeFile) {
    constexpr int adders = 12;
    std::vector<std::thread> threads;
    for (int i = 0; i < adders; ++i) {
        threads.emplace_back([this, i] { EXPECT_TRUE(run("status", {{"gamekey", key_number(i)}})); });
        threads.emplace_back([this] { EXPECT_TRUE(run("next")); });
    }
    for (auto& t : threads) t.join();

    auto document = nlohmann::json::parse(file_bytes().value());
    std::multiset<std::string> keys(document["gamekeys"].begin(), document["gamekeys"].end());
    std::multiset<std::string> expected;
    for (int i = 0; i < adders; ++i) expected.insert(key_number(i));
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(document["value"].is_number_unsigned());
    // Each rewrite went through a temporary file beside it; none is left behind, only the lock
    // file that launchers running at once take turns on.
    std::set<std::string> entries;
    for (auto& entry : std::filesystem::directory_iterator(folder()))
        entries.insert(utf8_text(entry.path().filename()));
    EXPECT_EQ(entries, (std::set<std::string>{"config.json", "config.json.lock"}));
}

}  // namespace
}  // namespace quorvel::test
