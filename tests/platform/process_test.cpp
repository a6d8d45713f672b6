/*
 * Checks what a child started with start_process inherits on POSIX. run_reporting_child writes a
 * shell script into the test folder and starts it with the report file as its one argument. It
 * waits for an exit code of 0 and parses the report into name-to-value pairs. One test ignores and
 * blocks signals before the start and expects the child to see none of that. The other expects the
 * user's variables, and none that are launcher-only, in the child's environment.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

// A child that writes its environment and then, as the same process, its signal masks to the
// file it is given.
const char* report_script =
    "#!/bin/sh\n"
    "env > \"$1\"\n"
    "exec grep -E '^Sig(Blk|Ign):' /proc/self/status >> \"$1\"\n";

std::map<std::string, std::string> run_reporting_child(const fs::path& folder) {
    const fs::path script = folder / "report.sh";
    const fs::path report = folder / "report.txt";
    std::ofstream(script) << report_script;
    // owner_all makes the script executable, so start_process can run it directly through its #!
    // line.
    fs::permissions(script, fs::perms::owner_all);
    auto child = start_process(script, report.string());
    EXPECT_TRUE(child) << child.error().text;
    if (!child) return {};
    auto end = wait_for_process(*child);
    EXPECT_TRUE(end && end->exit_code == 0u);

    std::map<std::string, std::string> values;
    std::ifstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // Environment lines split at their first '=' and status lines at the ':' after SigBlk or
        // SigIgn. Lines with neither are skipped, and a repeated name keeps its last value.
        auto at = line.find_first_of(":=");
        if (at == std::string::npos) continue;
        auto value = line.substr(at + 1);
        // Strips the tabs /proc/self/status puts after the colon, leaving only the hex mask.
        value.erase(0, value.find_first_not_of('\t'));
        values[line.substr(0, at)] = value;
    }
    return values;
}

bool has_signal(const std::string& hex_mask, int signal) {
    // Signal n is bit n-1 of the mask: SIGPIPE, 13 on Linux, is bit 12, so the mask 1000 holds it
    // and nothing else.
    return (std::stoull(hex_mask, nullptr, 16) >> (signal - 1)) & 1;
}

class StartProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // A random name keeps concurrent test runs from sharing a folder.
        folder = fs::temp_directory_path() / ("quorvel-process-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(StartProcess, ChildStartsWithDefaultSignalsNoneBlockedWhateverTheLauncherSet) {
    // As a launcher has it: SIGPIPE ignored by its libraries, HUP and INT when started in the
    // background, and signals blocked on the thread that starts the game.
    const int ignored[] = {SIGPIPE, SIGHUP, SIGINT};
    // Saved so each disposition can be put back once the child has started.
    struct sigaction previous[3]{};
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    for (int i = 0; i < 3; ++i) sigaction(ignored[i], &ignore, &previous[i]);
    sigset_t blocked;
    sigset_t previous_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    // pthread_sigmask blocks only on this thread, which is the one calling start_process.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask);

    auto report = run_reporting_child(folder);

    // Restored before any ASSERT, so a failing check that returns early cannot leave later tests
    // with these signals ignored or blocked.
    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    for (int i = 0; i < 3; ++i) sigaction(ignored[i], &previous[i], nullptr);
    ASSERT_TRUE(report.contains("SigIgn") && report.contains("SigBlk"));
    for (int signal : ignored) EXPECT_FALSE(has_signal(report["SigIgn"], signal)) << sigabbrev_np(signal);
    // A zero SigBlk means no signal at all is blocked in the child, not only the two blocked here.
    EXPECT_EQ(std::stoull(report["SigBlk"], nullptr, 16), 0u) << report["SigBlk"];
}

TEST_F(StartProcess, ChildGetsTheUsersEnvironmentWithoutTheLaunchersOwnVariables) {
    setenv("QUORVEL_TEST_USERS_OWN", "mine", 1);
    // The user already set this name, so the launcher's own view keeps the user's value, as
    // checked below.
    set_launcher_only_variable("QUORVEL_TEST_USERS_OWN", "the launcher's");
    set_launcher_only_variable("QUORVEL_TEST_LAUNCHER_ONLY", "1");
    // The launcher itself sees its value, and the user's where the user set one.
    EXPECT_STREQ(std::getenv("QUORVEL_TEST_LAUNCHER_ONLY"), "1");
    EXPECT_STREQ(std::getenv("QUORVEL_TEST_USERS_OWN"), "mine");

    auto report = run_reporting_child(folder);
    EXPECT_EQ(report["QUORVEL_TEST_USERS_OWN"], "mine");
    // The launcher-only variable must be absent from the child, not merely emptied.
    EXPECT_FALSE(report.contains("QUORVEL_TEST_LAUNCHER_ONLY"));
    EXPECT_EQ(report["PATH"], std::getenv("PATH")) << "the rest of the environment is passed on";
}

}  // namespace
}  // namespace quorvel::platform
