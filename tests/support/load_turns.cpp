#include "support/load_turns.hpp"

#include <atomic>

#include "profile/load_order.hpp"

namespace quorvel {
namespace {

std::atomic<std::uint64_t> waiting{0};

}  // namespace

// The test programs' loads wait as the program's do, counted, so a test can hold one load back
// until another is known to wait behind it.
void profile::wait_for_turn(std::unique_lock<std::mutex>& lock, std::condition_variable& turn_changed,
                            const std::function<bool()>& ready) {
    ++waiting;
    turn_changed.wait(lock, ready);
    --waiting;
}

std::uint64_t test::loads_waiting_their_turn() { return waiting; }

}  // namespace quorvel
