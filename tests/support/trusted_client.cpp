#include "support/trusted_client.hpp"

#include <mutex>

namespace quorvel {
namespace {

std::mutex options_mutex;
http::ClientOptions& chosen_options() {  // guarded by options_mutex
    static http::ClientOptions options;
    return options;
}

}  // namespace

// The test programs' HTTP client options: whatever the test chose last.
http::ClientOptions http::client_options() {
    std::lock_guard lock(options_mutex);
    return chosen_options();
}

void test::use_client_options(http::ClientOptions options) {
    std::lock_guard lock(options_mutex);
    chosen_options() = std::move(options);
}

void test::trust_test_ca(std::chrono::seconds stall_timeout) {
    http::ClientOptions options;
    options.extra_ca_file = test_certificates().ca_file.string();
    options.stall_timeout = stall_timeout;
    options.minimum_rate_window = stall_timeout;
    use_client_options(std::move(options));
}

}  // namespace quorvel
