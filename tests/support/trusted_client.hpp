#pragma once
#include <chrono>

#include "support/https_server.hpp"

namespace quorvel::test {

/// Installs this test program's HTTP client options on the first call: the test CA trusted
/// besides the system store, and a peer silent for `stall_timeout` (or a streamed body slower than
/// 1 KiB/s over that time) given up on. The options hold
/// for the whole process, so every call in one program must ask for the same stall time.
void trust_test_ca(std::chrono::seconds stall_timeout = std::chrono::seconds(60));

}  // namespace quorvel::test
