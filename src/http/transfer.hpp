#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "http/http_client.hpp"

namespace quorvel::http {

/// One GET over the system's client (libcurl on POSIX, WinHTTP on Windows), with the installed
/// options; `deadline`, when given, bounds the whole of it. Redirects to https are followed (at
/// most ten), any other is refused. `on_response` is told exactly once when a response arrives.
Result<StreamOutcome> transfer(const std::string& url, const StreamHandlers& handlers,
                               std::optional<std::chrono::milliseconds> deadline);

}  // namespace quorvel::http
