#pragma once
#include "profile/my_data.hpp"

namespace quorvel::profile {

/// Copies the ten members into `current_profile`, one slot at a time, then prints them as read
/// back from the slots.
void store_profile(const MyData& profile);

}  // namespace quorvel::profile
