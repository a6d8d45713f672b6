#include "profile/load_order.hpp"

namespace quorvel::profile {

LoadOrder::Ticket LoadOrder::take() {
    std::lock_guard lock(mutex_);
    return Ticket(*this, next_ticket_++);
}

void LoadOrder::Ticket::wait_turn() {
    std::unique_lock lock(order_.mutex_);
    wait_for_turn(lock, order_.turn_changed_, [&] { return order_.now_applying_ == number_; });
}

LoadOrder::Ticket::~Ticket() {
    {
        // A ticket that never waited still has to pass its turn on, after the earlier ones.
        std::unique_lock lock(order_.mutex_);
        order_.turn_changed_.wait(lock, [&] { return order_.now_applying_ == number_; });
        order_.now_applying_ = number_ + 1;
    }
    order_.turn_changed_.notify_all();
}

LoadOrder& profile_load_order() {
    static LoadOrder instance;
    return instance;
}

}  // namespace quorvel::profile
