#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorvel::http {

/// Trust this PEM file besides the system store (tests and demo builds). Call before any request.
void set_extra_ca_file(std::string path);

/// A peer that sends nothing for this long is given up on (60 s unless a test shortens it).
void set_stall_timeout(std::chrono::seconds limit);

struct Response {
    long status = 0;
    std::string content_type;  // as the server sent it, or empty
    std::string body;          // only read for a status from 200 to 299
    /// Set when the response arrived but its body could not be received whole.
    std::optional<Error> body_error;
    bool success() const { return status >= 200 && status <= 299; }
};

/// What a GET of a small document accepts: a body of at most `max_body` bytes, received whole
/// within `deadline` of the start.
struct GetLimits {
    std::size_t max_body = 4 * 1024 * 1024;
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
};

/// GET of a small document with a fresh client (certificates verified), its body held whole.
/// Fails only when no response arrives (bad address, name resolution, connection, TLS, or nothing
/// before the deadline), with the client's text. A body over `max_body` is a `body_error` and is
/// dropped; a body still arriving at the deadline is a `body_error` too.
Result<Response> get(const std::string& url, const GetLimits& limits = {});

/// Streams a GET's body, for archives: no limit on its length or duration, only on a peer that
/// sends nothing for the stall timeout. `on_response` sees the status and the announced length (if any) before
/// any body byte; returning false ends the transfer without reading the body. `on_data` gets the
/// body piece by piece as it arrives; a failure it returns ends the transfer with that failure.
struct StreamHandlers {
    std::function<bool(long status, std::optional<std::uint64_t> length)> on_response;
    std::function<Result<>(std::span<const char> piece)> on_data;
};
/// Gives the status; fails with the client's text when no response arrived or the body broke off,
/// or with `on_data`'s failure.
struct StreamOutcome {
    long status = 0;
    std::string content_type;
    std::optional<Error> body_error;
};
Result<StreamOutcome> get_streaming(const std::string& url, const StreamHandlers& handlers);

/// True for the failure a request ends with when the server redirects it away from https
/// ("redirect to http refused"): only https is followed.
bool is_refused_redirect(const Error& error);

}  // namespace quorvel::http
