// The client's portable half: a small document held whole, and a streamed body. Each system's
// half supplies the transfer itself (http_client_posix.cpp, http_client_win32.cpp).
#include "http/http_client.hpp"

#include "http/transfer.hpp"

namespace quorvel::http {

Result<StreamOutcome> get_streaming(const std::string& url, const StreamHandlers& handlers) {
    return transfer(url, handlers, std::nullopt);
}

Result<Response> get(const std::string& url, const GetLimits& limits) {
    const Error too_large{"the response body is larger than " + std::to_string(limits.max_body) + " bytes"};
    Response response;
    bool over_bound = false;
    StreamHandlers handlers;
    handlers.on_response = [&](long status, std::optional<std::uint64_t> length) {
        response.status = status;
        if (!response.success()) return false;
        // An announced length over the bound is refused before any of the body is read.
        over_bound = length && *length > limits.max_body;
        return !over_bound;
    };
    handlers.on_data = [&](std::span<const char> piece) -> Result<> {
        if (piece.size() > limits.max_body - response.body.size()) {
            over_bound = true;
            return std::unexpected(too_large);
        }
        response.body.append(piece.data(), piece.size());
        return {};
    };
    auto outcome = transfer(url, handlers, limits.deadline);
    if (over_bound) {
        // The response came; its body is what fails, as a body that breaks off does.
        response.body = std::string();
        response.body_error = too_large;
        if (outcome) response.content_type = outcome->content_type;
        return response;
    }
    if (!outcome) return std::unexpected(outcome.error());
    response.status = outcome->status;
    response.content_type = outcome->content_type;
    response.body_error = outcome->body_error;
    return response;
}

}  // namespace quorvel::http
