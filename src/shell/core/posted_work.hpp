#pragma once
#include <deque>
#include <functional>
#include <mutex>

namespace quorvel::shell {

/// Work handed to the UI thread, run in the order it was posted. `post` is thread-safe; `run`
/// is the UI thread's. The loop is asked (through `wake`) whenever work waits and no run is about
/// to take it, including while a posted piece of work runs a modal dialog's loop of its own, so
/// replies and page events keep reaching the page behind a dialog.
class PostedWork {
public:
    /// From now on waiting work wakes the loop through `wake`; work posted earlier wakes it now.
    void attach(std::function<void()> wake);
    void post(std::function<void()> work);
    /// Runs the waiting work one piece at a time, first in first out, until none is left.
    void run();

private:
    void wake_if_needed();  // with mutex_ held

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    std::function<void()> wake_;               // guarded by mutex_
    bool wake_pending_ = false;                // guarded by mutex_
};

}  // namespace quorvel::shell
