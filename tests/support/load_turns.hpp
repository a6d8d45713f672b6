#pragma once
#include <cstdint>

namespace quorvel::test {

/// How many profile loads (or copies of the profile for a run) wait for an earlier load to apply.
std::uint64_t loads_waiting_their_turn();

}  // namespace quorvel::test
