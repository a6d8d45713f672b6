#include "shell/main_loop.hpp"

#include <deque>
#include <mutex>

#include <glib.h>

namespace quorvel::shell {
namespace {

std::mutex mutex;
std::deque<std::function<void()>> queue;  // guarded by mutex
bool drain_scheduled = false;             // guarded by mutex

// One idle source drains the whole queue in order, so events and replies keep the order in which
// worker threads posted them.
gboolean drain(gpointer) {
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            if (queue.empty()) {
                drain_scheduled = false;
                return G_SOURCE_REMOVE;
            }
            batch.swap(queue);
        }
        for (auto& work : batch) work();
    }
}

}  // namespace

void post_to_main_loop(std::function<void()> work) {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(work));
    if (!drain_scheduled) {
        drain_scheduled = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
    }
}

}  // namespace quorvel::shell
