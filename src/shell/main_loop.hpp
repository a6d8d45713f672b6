#pragma once
#include <functional>

namespace quorvel::shell {

/// Runs `work` on the GTK main loop, after everything posted before it (first in, first out).
/// Thread-safe: this is how worker threads reach the window and the web view.
void post_to_main_loop(std::function<void()> work);

}  // namespace quorvel::shell
