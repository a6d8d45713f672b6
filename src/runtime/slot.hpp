#pragma once
#include <mutex>
#include <utility>

namespace quorvel {

/// A process-wide value behind its own lock. The lock is taken only to copy a value in or out,
/// or, through `hold`, for a span the caller states (the presence updates need that).
template <class T>
class Slot {
public:
    explicit Slot(T initial = T{}) : value_(std::move(initial)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    /// Keeps the slot locked while alive; `value()` reads it under that lock.
    class Held {
    public:
        explicit Held(const Slot& slot) : lock_(slot.mutex_), slot_(slot) {}
        const T& value() const { return slot_.value_; }

    private:
        std::unique_lock<std::mutex> lock_;
        const Slot& slot_;
    };
    Held hold() const { return Held(*this); }

private:
    mutable std::mutex mutex_;
    T value_;
};

}  // namespace quorvel
