#pragma once
#include <chrono>

#include "http/http_client.hpp"
#include "support/https_server.hpp"

namespace quorvel::test {

/// Makes every later request of this test program with `options`, in place of the defaults the
/// test programs' `http::client_options()` gives until then.
void use_client_options(http::ClientOptions options);

/// Makes every later request trust the test CA besides the system store, and give up on a peer
/// silent for `stall_timeout` (or a streamed body slower than 1 KiB/s over that time).
void trust_test_ca(std::chrono::seconds stall_timeout = std::chrono::seconds(60));

}  // namespace quorvel::test
