#pragma once
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.hpp"

// The processes the release-day bench starts and watches: the makers' tool (building the site and
// serving it), and a sampler of a server's threads, descriptors and memory while launchers load it.

namespace quorvel::bench {

/// Runs `arguments` (the program first) with its output into `output`; its exit status, or -1 when
/// it could not start.
int run_program(const std::vector<std::string>& arguments, const std::filesystem::path& output);

/// `quorvel-site serve OUT --port 0 --ca-dir CA` as a child process, stopped when destroyed.
class SiteToolServer {
public:
    /// Starts it and waits for its "Ready." line; fails with its output when it stops or stays
    /// silent.
    static Result<std::unique_ptr<SiteToolServer>> start(const std::filesystem::path& program,
                                                         const std::filesystem::path& out,
                                                         const std::filesystem::path& ca_folder,
                                                         const std::filesystem::path& work);
    ~SiteToolServer();
    SiteToolServer(const SiteToolServer&) = delete;
    SiteToolServer& operator=(const SiteToolServer&) = delete;

    int port() const { return port_; }
    int pid() const { return pid_; }
    /// Whether the process is still there (it did not crash under the load).
    bool running() const;

private:
    SiteToolServer() = default;
    int pid_ = -1;
    int port_ = 0;
};

/// How many descriptors process `pid` has open now; -1 when it is gone.
int open_descriptors(int pid);

/// The processor time process `pid` has used so far (user and system), in seconds.
double processor_seconds(int pid);

/// Connections this machine's listening sockets turned away so far because their queue of
/// connections not yet accepted was full ("ListenOverflows"); the client tries again a second
/// later, then two more.
long refused_for_a_full_queue();

/// The most a process held at once while watched.
struct ProcessPeak {
    int threads = 0;
    int descriptors = 0;
    long resident_kib = 0;
};

/// Samples /proc/PID every 100 ms on a thread of its own until `stop`.
class ProcessWatch {
public:
    explicit ProcessWatch(int pid);
    ~ProcessWatch() { stop(); }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
    ProcessPeak stop();

private:
    void sample();
    int pid_;
    std::mutex mutex_;
    ProcessPeak peak_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace quorvel::bench
