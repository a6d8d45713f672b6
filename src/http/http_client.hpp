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

/// How a request is made.
struct ClientOptions {
    /// A PEM file trusted besides the system store (test and demo builds); empty: the store alone.
    std::string extra_ca_file;
    /// A connection (name resolution, TCP and TLS) not made within this is given up on.
    std::chrono::seconds connect_timeout{30};
    /// A peer that sends nothing for this long is given up on.
    std::chrono::seconds stall_timeout{60};
    /// A streamed body that arrives slower than this many bytes a second over a whole
    /// `minimum_rate_window` is given up on (a peer that trickles is never a stall).
    std::uint64_t minimum_rate = 1024;
    std::chrono::seconds minimum_rate_window{60};
};

/// The options each request of this program is made with, read as the request starts. Each
/// program links its own definition beside its settings: the launcher's trusts the build's extra
/// CA file with the defaults above (src/program/); the test programs' trust their test CA.
ClientOptions client_options();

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
    std::size_t max_body = std::size_t{4} * 1024 * 1024;
    std::chrono::milliseconds deadline = std::chrono::seconds(60);
};

/// GET of a small document with a fresh client (certificates verified), its body held whole.
/// Besides `limits`, the connect and stall limits of `client_options()` apply.
/// Fails only when no response arrives (bad address, name resolution, connection, TLS, or nothing
/// before the deadline), with the client's text. A body over `max_body` is a `body_error` and is
/// dropped; a body still arriving at the deadline is a `body_error` too.
Result<Response> get(const std::string& url, const GetLimits& limits = {});

/// What the final response's head says about its body, each header as the server sent it (empty
/// when it sent none): what a download needs to continue later where it stopped.
struct ResponseHead {
    long status = 0;
    std::optional<std::uint64_t> length;  ///< the announced length of this response's body
    std::string etag;
    std::string last_modified;
    std::string content_range;
};

/// `on_response` sees the status and the announced length (if any) before any body byte;
/// returning false ends the transfer without reading the body. `on_head`, when set, is told in
/// its place, with the whole head. `on_data` gets the body piece by piece as it arrives; a
/// failure it returns ends the transfer with that failure.
struct StreamHandlers {
    std::function<bool(long status, std::optional<std::uint64_t> length)> on_response;
    std::function<Result<>(std::span<const char> piece)> on_data;
    std::function<bool(const ResponseHead& head)> on_head = {};
};
/// The status and content type; `body_error` when the response came but its body broke off.
struct StreamOutcome {
    long status = 0;
    std::string content_type;
    std::optional<Error> body_error;
};
/// Streams a GET's body, for archives: no limit on its length or its whole duration, which may be
/// long for a modpack; the connect and stall limits of `client_options()` end it early, and so
/// does a body slower than their minimum rate ("the download was slower than 1 KiB/s for 60 seconds").
/// `request_headers` go with the request (and every redirect of it), each "Name: value" (a Range
/// and an If-Range, for a download taken up again). Fails with the client's text when no
/// response arrived, or with `on_data`'s failure.
Result<StreamOutcome> get_streaming(const std::string& url, const StreamHandlers& handlers,
                                    std::span<const std::string> request_headers = {});

/// True for the failure a request ends with when the server redirects it away from https
/// ("redirect to http refused"): only https is followed.
bool is_refused_redirect(const Error& error);

}  // namespace quorvel::http
