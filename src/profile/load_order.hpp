#pragma once
#include <condition_variable>
#include <cstdint>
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

    /// How many loads have their answer and wait for an earlier one to apply (for tests).
    std::uint64_t waiting() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable turn_changed_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t now_applying_ = 0;
    std::uint64_t waiting_ = 0;
};

/// The one order all profile loads of the process share.
LoadOrder& profile_load_order();

}  // namespace quorvel::profile
