#pragma once
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "http/http_client.hpp"

namespace quorvel::http {

/// One GET over the system's client (libcurl on POSIX, WinHTTP on Windows), with the program's
/// `client_options()`; `deadline`, when given, bounds the whole of it. Redirects to https are followed (at
/// most ten), any other is refused. `on_response` (or `on_head`) is told exactly once when a
/// response arrives. `request_headers` are sent as given, "Name: value" each.
Result<StreamOutcome> transfer(const std::string& url, const StreamHandlers& handlers,
                               std::optional<std::chrono::milliseconds> deadline,
                               std::span<const std::string> request_headers = {});

/// Tells the handlers of the final response; false: they decline its body.
inline bool tell_response(const StreamHandlers& handlers, const ResponseHead& head) {
    if (handlers.on_head) return handlers.on_head(head);
    if (handlers.on_response) return handlers.on_response(head.status, head.length);
    return true;
}

}  // namespace quorvel::http
