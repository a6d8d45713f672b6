#include "shell/core/posted_work.hpp"

namespace quorvel::shell {

void PostedWork::wake_if_needed() {
    if (wake_ && !wake_pending_ && !queue_.empty()) {
        wake_pending_ = true;
        wake_();
    }
}

void PostedWork::attach(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
    wake_if_needed();
}

void PostedWork::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    wake_if_needed();
}

void PostedWork::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            // This run takes the next piece; should that piece open a modal loop, whatever waits
            // behind it (or arrives meanwhile) asks for a run from inside that loop.
            wake_pending_ = false;
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
            wake_if_needed();
        }
        work();
    }
}

}  // namespace quorvel::shell
