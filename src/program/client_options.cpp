// Every request of the program trusts the build's extra CA file (test and demo builds) besides
// the system store, with the client's default limits.
#include "http/http_client.hpp"
#include "runtime/settings.hpp"

namespace quorvel::http {

ClientOptions client_options() {
    ClientOptions options;
    options.extra_ca_file = settings::extra_ca_file();
    return options;
}

}  // namespace quorvel::http
