/*
 * Starts and watches the processes the release-day bench depends on, through `posix_spawn` and
 * Linux's /proc files. `spawn` starts a program with no input and its output and errors appended
 * to one log file. `run_program` waits for that program to exit, while `SiteToolServer` keeps the
 * serve process alive, reads its port from the log and sends it SIGTERM when destroyed. Free
 * functions read a process's descriptor count and processor time, plus the machine-wide
 * listen-overflow counter. `ProcessWatch` samples a pid every 100 ms on its own thread into a
 * mutex-guarded peak until `stop` joins it.
 */
#include "site_servers.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

// Passed to `posix_spawn`, so the child inherits this process's environment.
extern char** environ;

namespace quorvel::bench {
namespace {

namespace fs = std::filesystem;

// `argv` needs mutable `char*`, hence the copies. `argv[0]` is used as the executable's path with
// no PATH search.
int spawn(const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Comes after descriptor 1 is opened, so standard error joins standard output in the same log.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return spawned == 0 ? pid : -1;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The figure after `key` in /proc/PID/status ("Threads:", "VmRSS:"); 0 when missing.
long status_figure(const std::string& status, const std::string& key) {
    std::istringstream lines(status);
    for (std::string text; std::getline(lines, text);)
        if (text.rfind(key, 0) == 0) return std::strtol(text.c_str() + key.size(), nullptr, 10);
    return 0;
}

}  // namespace

int run_program(const std::vector<std::string>& arguments, const fs::path& output) {
    const int pid = spawn(arguments, output);
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal reports -1, just like one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result<std::unique_ptr<SiteToolServer>> SiteToolServer::start(const fs::path& program, const fs::path& out,
                                                              const fs::path& ca_folder, const fs::path& work) {
    // The log lives in `work`, so the folder must exist before the spawn opens the file.
    fs::create_directories(work);
    const fs::path output = work / "serve.log";
    std::unique_ptr<SiteToolServer> server(new SiteToolServer());
    server->pid_ =
        spawn({program.string(), "serve", out.string(), "--port", "0", "--ca-dir", ca_folder.string()}, output);
    if (server->pid_ < 0) return fail("cannot start " + program.string());
    // It names its port, then says "Ready." once it listens.
    const std::string serving = " at https://localhost:";
    // 300 polls 100 ms apart give it about 30 seconds.
    for (int wait = 0; wait < 300; ++wait) {
        const std::string text = read_text(output);
        // Both markers must be present. `atoi` reads the digits after the prefix and stops at the
        // first non-digit.
        if (const auto at = text.find(serving); at != std::string::npos && text.find("Ready.\n") != std::string::npos) {
            server->port_ = std::atoi(text.c_str() + at + serving.size());
            return server;
        }
        if (!server->running()) return fail("quorvel-site serve stopped: " + text);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fail("quorvel-site serve did not say it was ready: " + read_text(output));
}

SiteToolServer::~SiteToolServer() {
    // `pid_` stays -1 when the spawn failed, leaving nothing to stop.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

bool SiteToolServer::running() const {
    int status = 0;
    // With WNOHANG, `waitpid` returns 0 only while the child is still alive.
    return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
}

int open_descriptors(int pid) {
    int descriptors = 0;
    std::error_code error;
    fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error);
    if (error) return -1;
    // An error partway through ends the count early rather than failing it.
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) ++descriptors;
    return descriptors;
}

double processor_seconds(int pid) {
    // After the name in parentheses: state, then 10 fields, then utime and stime in clock ticks.
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' is used because the command name itself may contain parentheses or spaces.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return 0;
    // The +2 skips ") ", so the first token read is the state.
    std::istringstream fields(stat.substr(name_end + 2));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    long user = 0, system = 0;
    fields >> user >> system;
    // Converts clock ticks to seconds: 250 ticks at 100 ticks per second give 2.5.
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long refused_for_a_full_queue() {
    // Two "TcpExt:" lines: the names, then the figures in the same order.
    std::ifstream netstat("/proc/net/netstat");
    std::string names, values;
    // Reads the file as pairs of lines; only the pair starting with "TcpExt:" is searched.
    while (std::getline(netstat, names) && std::getline(netstat, values)) {
        if (names.rfind("TcpExt:", 0) != 0) continue;
        std::istringstream name_fields(names), value_fields(values);
        std::string name, value;
        // Names and values are walked side by side, so the value read matches the name's position.
        while (name_fields >> name && value_fields >> value)
            if (name == "ListenOverflows") return std::atol(value.c_str());
    }
    return 0;
}

ProcessWatch::ProcessWatch(int pid) : pid_(pid) {
    // Sampling starts in the constructor. `stop` may wait up to one 100 ms sleep before the loop
    // sees the flag.
    thread_ = std::thread([this] {
        while (!stopping_) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

// The /proc files are read outside the lock, so the lock covers only the peak updates that `stop`
// also reads.
void ProcessWatch::sample() {
    const std::string status = read_text("/proc/" + std::to_string(pid_) + "/status");
    const int descriptors = open_descriptors(pid_);
    std::lock_guard lock(mutex_);
    peak_.threads = std::max(peak_.threads, static_cast<int>(status_figure(status, "Threads:")));
    peak_.resident_kib = std::max(peak_.resident_kib, status_figure(status, "VmRSS:"));
    peak_.descriptors = std::max(peak_.descriptors, descriptors);
}

ProcessPeak ProcessWatch::stop() {
    // A second call, such as the destructor's after an explicit `stop`, finds the thread
    // unjoinable and returns the same peak.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return peak_;
}

}  // namespace quorvel::bench
