#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error.hpp"

namespace quorvel {

/// The pool that runs every command call. A task never waits for another: when every worker is
/// busy (a `play` holds one for as long as the game runs) a new worker is started, so calls are
/// neither queued behind each other nor serialised. Idle workers are kept for the next call.
/// `spawn` is thread-safe.
class TaskPool {
public:
    /// Starts `initial_workers` workers; fails with the system's reason when a thread cannot start.
    static Result<std::unique_ptr<TaskPool>> create(std::size_t initial_workers);

    void spawn(std::function<void()> task);

    ~TaskPool();

private:
    TaskPool() = default;
    void start_worker();  // with mutex_ held
    void run_worker();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

/// The process-wide pool: the one start-up installed, else one made on first use. Fails with the
/// system's reason when none could be made (a later call tries again). Thread-safe.
Result<TaskPool*> task_pool();
/// Makes `pool` the process-wide pool for the rest of the process. Call before any `task_pool()`.
void install_task_pool(std::unique_ptr<TaskPool> pool);

}  // namespace quorvel
