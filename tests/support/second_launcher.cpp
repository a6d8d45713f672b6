#include "support/second_launcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace quorvel::test {

SecondLauncher::SecondLauncher(const std::string& variable, const std::string& value) {
    // First in the environment, so it wins over a variable of that name this program was given.
    std::string shared = variable + "=" + value;
    std::vector<char*> environment{shared.data()};
    for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    environment.push_back(nullptr);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, filter.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t spawned = 0;
    if (posix_spawn(&spawned, program, &quiet, nullptr, arguments, environment.data()) == 0) process_ = spawned;
    posix_spawn_file_actions_destroy(&quiet);
}

SecondLauncher::~SecondLauncher() {
    if (!started() || ended_) return;
    ::kill(process_, SIGKILL);
    ::waitpid(process_, nullptr, 0);
}

bool SecondLauncher::ended() {
    if (started() && !ended_) ended_ = ::waitpid(process_, &status_, WNOHANG) == process_;
    return ended_;
}

bool SecondLauncher::succeeded() {
    if (started() && !ended_) ended_ = ::waitpid(process_, &status_, 0) == process_;
    return ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

}  // namespace quorvel::test
