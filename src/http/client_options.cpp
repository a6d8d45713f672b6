#include "http/client_options.hpp"

#include <mutex>

namespace quorvel::http {
namespace {

// Written at most once, before the first request reads it; never changed after that, so a
// request may keep the reference without the lock.
std::mutex options_mutex;
ClientOptions options;
bool settled = false;

}  // namespace

Result<> install_client_options(ClientOptions chosen) {
    std::lock_guard lock(options_mutex);
    if (settled) return fail("the HTTP client's options are installed once, before the first request");
    options = std::move(chosen);
    settled = true;
    return {};
}

const ClientOptions& installed_client_options() {
    std::lock_guard lock(options_mutex);
    settled = true;
    return options;
}

}  // namespace quorvel::http
