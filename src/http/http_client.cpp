// The client's portable half: a small document held whole, and a streamed body. Each system's
// half supplies the transfer itself (http_client_posix.cpp, http_client_win32.cpp).
#include "http/http_client.hpp"

#include "http/transfer.hpp"

namespace quorvel::http {
namespace {

std::string rate_text(std::uint64_t bytes_per_second) {
    if (bytes_per_second % 1024 == 0) return std::to_string(bytes_per_second / 1024) + " KiB/s";
    return std::to_string(bytes_per_second) + " bytes/s";
}

// Counts the body's bytes over consecutive windows, from its first byte on (connecting and the
// server's wait before answering are the connect and stall limits' to judge); a window that ends
// short of the minimum rate ends the transfer. Seen when bytes arrive: a peer that sends none at
// all is the stall limit's.
class RateWatch {
public:
    explicit RateWatch(const ClientOptions& options)
        : minimum_(options.minimum_rate), window_(options.minimum_rate_window) {}

    Result<> count(std::size_t bytes) {
        const auto now = Clock::now();
        if (!started_) {
            started_ = true;
            start_ = now;
        }
        bytes_ += bytes;
        if (now - start_ < window_) return {};
        const auto seconds = std::chrono::duration<double>(now - start_).count();
        if (static_cast<double>(bytes_) < static_cast<double>(minimum_) * seconds)
            return fail("the download was slower than " + rate_text(minimum_) + " for " +
                        std::to_string(window_.count()) + " seconds");
        start_ = now;
        bytes_ = 0;
        return {};
    }

private:
    using Clock = std::chrono::steady_clock;
    std::uint64_t minimum_;
    std::chrono::seconds window_;
    bool started_ = false;
    Clock::time_point start_;
    std::uint64_t bytes_ = 0;
};

}  // namespace

Result<StreamOutcome> get_streaming(const std::string& url, const StreamHandlers& handlers,
                                    std::span<const std::string> request_headers) {
    const auto options = client_options();
    if (options.minimum_rate == 0 || options.minimum_rate_window.count() <= 0)
        return transfer(url, handlers, std::nullopt, request_headers);
    // Each call counts on its own: a download taken up again starts a new window.
    RateWatch rate(options);
    StreamHandlers watched{
        .on_response = handlers.on_response,
        .on_data = [&](std::span<const char> piece) -> Result<> {
            if (auto fast_enough = rate.count(piece.size()); !fast_enough) return fast_enough;
            return handlers.on_data ? handlers.on_data(piece) : Result<>{};
        },
        .on_head = handlers.on_head,
    };
    return transfer(url, watched, std::nullopt, request_headers);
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
