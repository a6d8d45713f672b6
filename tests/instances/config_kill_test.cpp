// "config.json" survives a launcher killed at any moment: a child process runs list commands in a
// loop and is killed at random points; after each kill the file holds the list from just before
// or just after the command that was running, and nothing beside it is ever read as the list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "instances/config_file.hpp"
#include "instances/list_commands.hpp"
#include "runtime/main_window.hpp"
#include "support/content_host.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::instances {
namespace {

namespace fs = std::filesystem;

// One command of the child's loop, and what it does to the list.
enum class Step { status, next, past, remove };
constexpr Step cycle[] = {Step::status, Step::next, Step::past, Step::remove};

std::string key_for(int run, int step) {
    std::string key(1, 'k');
    return key.append(std::to_string(run)).append(1, '-').append(std::to_string(step));
}

// The list after `step` succeeded on `document` (the commands as the user sees them).
nlohmann::json apply(nlohmann::json document, Step step, const std::string& key) {
    auto& keys = document["gamekeys"];
    auto value = document["value"].get<std::uint64_t>();
    switch (step) {
        case Step::status:
            keys.push_back(key);
            document["value"] = 0;
            break;
        case Step::next: document["value"] = value + 1; break;
        case Step::past:
            if (value > 0) document["value"] = value - 1;
            break;
        case Step::remove:
            if (value < keys.size()) keys.erase(value);
            break;
    }
    return document;
}

// A loopback port that refuses connections, so each command's profile load ends at once.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback port to refuse connections on");
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class ConfigUnderKill : public ::testing::Test {
protected:
    void SetUp() override {
        // This program's client options, as its other fixtures install them: the loads here make
        // requests, and the options are settled by the first one.
        test::trust_test_ca();
        char pattern[] = "/tmp/quorvel-kill-XXXXXX";
        home_ = mkdtemp(pattern);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        test::point_content_host("127.0.0.1:" + std::to_string(refusing_.port()));
        main_window().set(nullptr);
        fs::create_directories(folder());
    }
    void TearDown() override {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(home_);
    }

    fs::path folder() const { return home_ / "Documents" / "QuorvelLauncher"; }
    fs::path file() const { return folder() / "config.json"; }
    std::string file_bytes() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Forks a child that runs the cycle with keys of `run` for ever, writing one byte to `done`
    // after each command returns. Its lines go nowhere.
    pid_t start_child(int run, int done) {
        pid_t pid = ::fork();
        if (pid != 0) return pid;
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        for (int step = 0;; ++step) {
            switch (cycle[step % 4]) {
                case Step::status: (void)status_command(key_for(run, step)); break;
                case Step::next: (void)next_command(); break;
                case Step::past: (void)past_command(); break;
                case Step::remove: (void)delete_command(); break;
            }
            if (::write(done, "x", 1) != 1) ::_exit(1);
        }
    }

    fs::path home_;
    RefusingPort refusing_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(ConfigUnderKill, AKilledCommandLeavesTheListFromBeforeOrAfterIt) {
    constexpr int kills = 1000;
    nlohmann::json list = {{"gamekeys", {"first"}}, {"value", 0}, {"zeta", "kept"}};
    ASSERT_TRUE(store_config(file(), list));
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> pause_us(0, 4000);

    int interrupted_writes = 0;
    for (int run = 0; run < kills; ++run) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        pid_t child = start_child(run, pipe_fds[1]);
        ASSERT_GT(child, 0);
        ::close(pipe_fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;

        int finished = 0;
        char buffer[256];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) finished += static_cast<int>(n);
        ::close(pipe_fds[0]);

        for (int step = 0; step < finished; ++step) list = apply(list, cycle[step % 4], key_for(run, step));
        auto after = apply(list, cycle[finished % 4], key_for(run, finished));

        SCOPED_TRACE("kill " + std::to_string(run) + " after " + std::to_string(finished) + " commands");
        auto loaded = load_config(file());
        ASSERT_TRUE(loaded) << loaded.error().text;
        ASSERT_TRUE(loaded->has_value());
        const auto& found = **loaded;
        ASSERT_TRUE(found == list || found == after)
            << "found " << found.dump() << "\nbefore " << list.dump() << "\nafter " << after.dump();
        EXPECT_EQ(file_bytes(), config_text(found));
        if (found == after && after != list) ++interrupted_writes;
        list = found;
    }
    // Most kills land in a command's slow part; some must land after its write.
    EXPECT_GT(interrupted_writes, 0);

    // A killed write may leave its temporary file behind; whatever lies beside config.json, only
    // config.json itself is ever read as the list.
    int beside = 0;
    for (const auto& entry : fs::directory_iterator(folder())) {
        if (entry.path().filename() == "config.json") continue;
        std::ofstream(entry.path(), std::ios::trunc) << "{ not a list";
        ++beside;
    }
    RecordProperty("files_beside_the_list", beside);
    ASSERT_TRUE(next_command());
    EXPECT_EQ(load_config(file()).value().value(), apply(list, Step::next, ""));
}

}  // namespace
}  // namespace quorvel::instances
