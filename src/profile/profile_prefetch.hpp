#pragma once
#include <optional>
#include <string>

#include "profile/fetch_profile.hpp"

namespace quorvel::profile {

/// Starts fetching `key`'s profile on the task pool and prints nothing. Start-up knows the saved
/// key before the window opens, while the page asks for its profile only once it has loaded: the
/// fetch then overlaps the web view's start instead of following it. Call before any load; a
/// second call replaces the first. Without a task pool nothing starts.
void prefetch_profile(const std::string& key);

/// For the first fetch after start-up: the prefetch's outcome (waited for) when it was started for
/// exactly `key`, else nothing. Either way the prefetch is gone afterwards, so a later fetch, or
/// one for another key, never gets an answer that may have changed since.
std::optional<ProfileOutcome> take_prefetched_profile(const std::string& key);

}  // namespace quorvel::profile
