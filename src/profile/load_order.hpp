#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quorvel::profile {

/// Puts the apply phases of overlapping profile loads in the order the loads started, so that the
/// page and `current_profile` end on the profile of the load that started last and never hold
/// members of two profiles. Fetches still overlap: no lock is held while one is in flight.
class LoadOrder {
public:
    /// Taken when a load starts.
    class Ticket {
    public:
        /// Waits until every load that started earlier has finished applying.
        void wait_turn();
        /// Lets the next load apply; also when the load ends without applying anything.
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        friend class LoadOrder;
        Ticket(LoadOrder& order, std::uint64_t number) : order_(order), number_(number) {}
        LoadOrder& order_;
        std::uint64_t number_;
    };

    Ticket take();

private:
    std::mutex mutex_;
    std::condition_variable turn_changed_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t now_applying_ = 0;
};

/// Waits on `turn_changed` until `ready` holds (`lock` is released meanwhile and held again on
/// return): how a load that has its answer waits for the loads started before it. Each program
/// links its own definition beside its settings: the launcher's just waits (src/program/), the
/// test programs' also let a test see that a load is waiting.
void wait_for_turn(std::unique_lock<std::mutex>& lock, std::condition_variable& turn_changed,
                   const std::function<bool()>& ready);

/// The one order all profile loads of the process share.
LoadOrder& profile_load_order();

}  // namespace quorvel::profile
