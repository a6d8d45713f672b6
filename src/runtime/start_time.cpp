/*
 * Holds the launcher's start time in Unix seconds in one atomic, written once and read afterwards.
 */
#include "runtime/start_time.hpp"

#include <atomic>
#include <chrono>

namespace quorvel {
namespace {
std::atomic<std::int64_t> start_time{0};
}

std::int64_t launcher_start_time() { return start_time.load(std::memory_order_relaxed); }

void record_launcher_start_time() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A clock set before 1970 gives a negative count, which is stored as 0.
    start_time.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed);
}

}  // namespace quorvel
