#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "instance_list_fixture.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

const std::string one_key = R"({"value":0,"gamekeys":["a"]})";
const std::string two_keys = "{\n  \"gamekeys\": [\n    \"a\",\n    \"b\"\n  ],\n  \"value\": 0\n}";

// A rewrite replaces the file the user keeps: its permissions, and where a link points to it,
// the linked file (the link itself stays a link).
TEST_F(InstanceList, RewritingKeepsTheFilesModeAndItsLink) {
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

// Two launchers adding keys at the same moment, each from many threads: none of the keys is lost.
TEST_F(InstanceList, TwoLaunchersAtOnceLoseNoKey) {
    constexpr int keys_per_launcher = 12;
    auto add_keys = [this](const std::string& prefix) {
        std::atomic<int> failures = 0;
        std::vector<std::thread> threads;
        for (int i = 0; i < keys_per_launcher; ++i)
            threads.emplace_back([&, i] {
                if (!run("status", {{"gamekey", prefix + std::to_string(i)}})) ++failures;
            });
        for (auto& t : threads) t.join();
        return failures.load();
    };
    ASSERT_TRUE(run("status", {{"gamekey", "first"}}));  // the folder, the file and the client are ready

    pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) ::_exit(add_keys("other") == 0 ? 0 : 1);
    EXPECT_EQ(add_keys("this"), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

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
