#include "runtime/task_pool.hpp"

#include <algorithm>
#include <system_error>

namespace quorvel {

Result<std::unique_ptr<TaskPool>> TaskPool::create(std::size_t initial_workers) {
    std::unique_ptr<TaskPool> pool(new TaskPool());
    try {
        std::lock_guard lock(pool->mutex_);
        for (std::size_t i = 0; i < initial_workers; ++i) pool->start_worker();
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    return pool;
}

void TaskPool::start_worker() {
    workers_.emplace_back([this] { run_worker(); });
    ++idle_;
}

void TaskPool::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
    // Every idle worker may already be claimed by an earlier pending task.
    if (idle_ < pending_.size()) {
        try {
            start_worker();
        } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch)
            // Out of threads: the task waits for the next free worker (the pool always has one).
        }
    }
    wake_.notify_one();
}

void TaskPool::run_worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (stopping_) return;
        auto task = std::move(pending_.front());
        pending_.pop_front();
        --idle_;
        lock.unlock();
        task();
        lock.lock();
        ++idle_;
    }
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
}

namespace {
// The process-wide pool is never destroyed: a `play` may still be waiting for its game when the
// process ends, and destroying the pool would wait for it.
std::mutex installed_mutex;
TaskPool* installed = nullptr;  // guarded by installed_mutex; owned for the life of the process
}  // namespace

void install_task_pool(std::unique_ptr<TaskPool> pool) {
    std::lock_guard lock(installed_mutex);
    installed = pool.release();
}

Result<TaskPool*> task_pool() {
    std::lock_guard lock(installed_mutex);
    if (!installed) {
        auto pool = TaskPool::create(std::max(2u, std::thread::hardware_concurrency()));
        if (!pool) return std::unexpected(pool.error());
        installed = pool->release();
    }
    return installed;
}

}  // namespace quorvel
