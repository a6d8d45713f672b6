// A profile load in the program just waits for its turn; the test programs also count who waits.
#include "profile/load_order.hpp"

namespace quorvel::profile {

void wait_for_turn(std::unique_lock<std::mutex>& lock, std::condition_variable& turn_changed,
                   const std::function<bool()>& ready) {
    turn_changed.wait(lock, ready);
}

}  // namespace quorvel::profile
