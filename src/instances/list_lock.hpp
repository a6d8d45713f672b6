#pragma once
#include <mutex>

namespace quorvel::instances {

/// Held across each list command's load, change and store, so overlapping commands never lose
/// an update; released before the profile is loaded. Other launchers are kept out by
/// `lock_config`, taken inside this lock.
std::mutex& instance_list_lock();

}  // namespace quorvel::instances
