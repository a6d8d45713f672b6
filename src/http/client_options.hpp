#pragma once
#include "http/http_client.hpp"

namespace quorvel::http {

/// The options requests are made with; the first call settles them for the rest of the process.
const ClientOptions& installed_client_options();

}  // namespace quorvel::http
