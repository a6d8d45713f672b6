#include "shell/main_loop.hpp"

#include <deque>
#include <mutex>

#include "shell/webview2/main_loop_window.hpp"

namespace quorvel::shell {
namespace {

std::mutex mutex;
std::deque<std::function<void()>> queue;  // guarded by mutex
HWND target = nullptr;                    // guarded by mutex
bool delivery_posted = false;             // guarded by mutex

// A message to the window, not to the thread: modal loops (a dialog, moving the window) dispatch
// window messages but drop thread messages.
void post_delivery() {  // with mutex held
    if (target && !delivery_posted && PostMessageW(target, webview2::posted_work_message, 0, 0)) delivery_posted = true;
}

}  // namespace

void post_to_main_loop(std::function<void()> work) {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(work));
    post_delivery();
}

namespace webview2 {

void attach_main_loop(HWND window) {
    std::lock_guard lock(mutex);
    target = window;
    if (!queue.empty()) post_delivery();
}

void run_posted_work() {
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            if (queue.empty()) {
                delivery_posted = false;
                return;
            }
            batch.swap(queue);
        }
        for (auto& work : batch) work();
    }
}

}  // namespace webview2
}  // namespace quorvel::shell
