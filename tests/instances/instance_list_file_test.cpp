#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "instance_list_fixture.hpp"
#include "platform/process.hpp"
#include "support/second_launcher.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

const std::string one_key = R"({"value":0,"gamekeys":["a"]})";
const std::string two_keys = "{\n  \"gamekeys\": [\n    \"a\",\n    \"b\"\n  ],\n  \"value\": 0\n}";

// A rewrite replaces the file the user keeps: its permissions, and where a link points to it,
// the linked file (the link itself stays a link).
TEST_F(InstanceList, RewritingKeepsTheFilesModeAndItsLink) {
#ifdef _WIN32
    GTEST_SKIP() << "file modes and links that a user may make without privileges are POSIX's";
#endif
    struct Case {
        const char* title;
        fs::perms mode;
        bool linked;  // config.json is a relative link to ../elsewhere/list.json
    } cases[] = {
        {"private file", fs::perms::owner_read | fs::perms::owner_write, false},
        {"group-readable file", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, false},
        {"linked private file", fs::perms::owner_read | fs::perms::owner_write, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(home / "Documents");
        fs::path real = file();
        if (c.linked) {
            real = home / "Documents" / "elsewhere" / "list.json";
            fs::create_directories(real.parent_path());
            fs::create_directories(folder());
            fs::create_symlink("../elsewhere/list.json", file());
        }
        write_file(one_key);
        fs::permissions(real, c.mode);

        ASSERT_TRUE(run("status", {{"gamekey", "b"}}));

        EXPECT_EQ(fs::is_symlink(file()), c.linked);
        EXPECT_EQ(file_bytes(), two_keys);
        EXPECT_EQ(fs::status(real).permissions(), c.mode);
        // No temporary file is left beside the real file.
        EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), {}), c.linked ? 1 : 2);
    }
}

// Set for the second launcher that the test below starts: the home folder the two share.
constexpr const char* shared_home_variable = "QUORVEL_TEST_SHARED_HOME";
constexpr int keys_per_launcher = 16;

// Two launchers, each its own process (this test program run again), adding keys at the same
// moment from many threads: none of the keys is lost.
TEST_F(InstanceList, TwoLaunchersAtOnceLoseNoKey) {
    // Adds the launcher's keys, each from its own thread; gives the number of failed commands.
    auto add_keys = [this](const std::string& prefix) {
        std::atomic<int> failures = 0;
        std::vector<std::thread> threads;
        threads.reserve(keys_per_launcher);
        for (int i = 0; i < keys_per_launcher; ++i)
            threads.emplace_back([&, i] {
                if (!run("status", {{"gamekey", prefix + std::to_string(i)}})) ++failures;
            });
        for (auto& t : threads) t.join();
        return failures.load();
    };
    if (const char* shared = std::getenv(shared_home_variable)) {
        // The first launcher's Documents folder (on Windows one value for every program: this
        // puts back what this launcher's own set-up moved).
        documents.emplace(utf8_path(shared) / "Documents");
        ASSERT_TRUE(documents->set());
        std::ofstream ready(utf8_path(shared) / "ready");  // tells the first launcher this one is set
        ready.close();
        EXPECT_EQ(add_keys("other"), 0);
        return;
    }
    ASSERT_TRUE(run("status", {{"gamekey", "first"}}));

    auto other = start_this_test_again(shared_home_variable, utf8_text(home));
    ASSERT_TRUE(other) << other.error().text;
    // Start together: the other launcher needs a moment to set up its own content server.
    for (int i = 0; i < 6000 && !fs::exists(home / "ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    EXPECT_EQ(add_keys("this"), 0);
    auto end = platform::wait_for_process(*other);
    ASSERT_TRUE(end) << end.error().text;
    ASSERT_EQ(end->exit_code, std::optional<std::uint32_t>(0)) << "the other launcher failed";

    auto document = nlohmann::json::parse(file_bytes().value());
    std::multiset<std::string> keys(document["gamekeys"].begin(), document["gamekeys"].end());
    std::multiset<std::string> expected{"first"};
    for (int i = 0; i < keys_per_launcher; ++i) {
        expected.insert("this" + std::to_string(i));
        expected.insert("other" + std::to_string(i));
    }
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace quorvel::test
