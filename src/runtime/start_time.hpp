#pragma once
#include <cstdint>

namespace quorvel {

/// Seconds since the Unix epoch when the launcher started (0 for a clock before the epoch).
/// Written once, first thing at start-up, before any thread that reads it exists.
std::int64_t launcher_start_time();
void record_launcher_start_time();

}  // namespace quorvel
