/*
 * Runs tasks on worker threads that sleep on one condition variable until a task is pending or the
 * pool stops. spawn adds a worker whenever pending tasks outnumber idle workers. Queue, counters
 * and worker list are guarded by mutex_. install_task_pool sets a process-wide pool; if none was
 * installed, the first task_pool() call makes one.
 */
#include "app/task_pool.hpp"

#include <atomic>
#include <system_error>

namespace quorvel {

Result<TaskPool*> TaskPool::create(std::size_t initial_workers) {
    auto* pool = new TaskPool();
    try {
        // start_worker needs mutex_ held. New workers block on it until all of them are counted
        // idle.
        std::lock_guard lock(pool->mutex_);
        for (std::size_t i = 0; i < initial_workers; ++i) pool->start_worker();
    } catch (const std::system_error& e) {
        delete pool;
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
        } catch (const std::system_error&) {
            // Out of threads: the task waits for the next free worker.
        }
    }
    wake_.notify_one();
}

void TaskPool::run_worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // Stopping wins over pending tasks: tasks not yet taken are never run.
        if (stopping_) return;
        auto task = std::move(pending_.front());
        pending_.pop_front();
        --idle_;
        // The task runs unlocked, so it and other threads can spawn meanwhile.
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
std::atomic<TaskPool*> installed{nullptr};
}

void install_task_pool(TaskPool* pool) { installed.store(pool); }

TaskPool& task_pool() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!installed.load()) {
            auto pool = TaskPool::create(std::max(2u, std::thread::hardware_concurrency()));
            if (pool) installed.store(*pool);
        }
    });
    return *installed.load();
}

}  // namespace quorvel
