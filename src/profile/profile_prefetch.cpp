/*
 * Keeps at most one start-up prefetch. prefetch_profile records the key with a shared future under
 * the mutex, then spawns the fetch on the task pool. take_prefetched_profile removes that record
 * and waits on its future only when the key matches exactly.
 */
#include "profile/profile_prefetch.hpp"

#include <future>
#include <memory>
#include <mutex>

#include "runtime/task_pool.hpp"

namespace quorvel::profile {
namespace {

struct Prefetch {
    std::string key;
    std::shared_future<ProfileOutcome> outcome;
};

struct Waiting {
    std::mutex mutex;
    std::optional<Prefetch> prefetch;
};

Waiting& waiting() {
    static Waiting instance;
    return instance;
}

}  // namespace

void prefetch_profile(const std::string& key) {
    auto pool = task_pool();
    if (!pool) return;  // the first load fetches for itself, as every later one does
    auto promise = std::make_shared<std::promise<ProfileOutcome>>();
    {
        std::lock_guard lock(waiting().mutex);
        waiting().prefetch = Prefetch{key, promise->get_future().share()};
    }
    (*pool)->spawn([promise, address = profile_address(key)] { promise->set_value(fetch_profile_at(address)); });
}

std::optional<ProfileOutcome> take_prefetched_profile(const std::string& key) {
    std::optional<Prefetch> taken;
    {
        std::lock_guard lock(waiting().mutex);
        // Swapping empties the slot even when the key does not match, so a prefetch is used once
        // at most.
        taken.swap(waiting().prefetch);
    }
    if (!taken || taken->key != key) return std::nullopt;
    return taken->outcome.get();
}

}  // namespace quorvel::profile
