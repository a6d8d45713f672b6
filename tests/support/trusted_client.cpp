#include "support/trusted_client.hpp"

#include <stdexcept>

#include "http/http_client.hpp"

namespace quorvel::test {

void trust_test_ca(std::chrono::seconds stall_timeout) {
    static const std::chrono::seconds installed_stall = [&] {
        http::ClientOptions options;
        options.extra_ca_file = test_certificates().ca_file.string();
        options.stall_timeout = stall_timeout;
        options.minimum_rate_window = stall_timeout;
        if (auto installed = http::install_client_options(std::move(options)); !installed)
            throw std::runtime_error(installed.error().text);
        return stall_timeout;
    }();
    if (installed_stall != stall_timeout)
        throw std::logic_error("this program's HTTP client options are installed already, with another stall time");
}

}  // namespace quorvel::test
