#include "http/http_client.hpp"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace quorvel::http {
namespace {

std::mutex ca_mutex;
std::string extra_ca_file;
std::atomic<long> stall_seconds{60};

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    const StreamHandlers* handlers;
    CURL* curl;
    bool response_seen = false;
    bool stopped_by_caller = false;
    std::optional<Error> data_error;
};

// libcurl hands over the body in pieces; the first piece (or the end of an empty body) is where
// the final status is known.
bool announce_response(Transfer& t) {
    if (t.response_seen) return true;
    t.response_seen = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    if (t.handlers->on_response && !t.handlers->on_response(status, announced)) {
        t.stopped_by_caller = true;
        return false;
    }
    return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    size_t n = size * count;
    if (!announce_response(t)) return CURL_WRITEFUNC_ERROR;
    if (t.handlers->on_data) {
        auto written = t.handlers->on_data(std::span<const char>(data, n));
        if (!written) {
            t.data_error = written.error();
            return CURL_WRITEFUNC_ERROR;
        }
    }
    return n;
}

constexpr std::string_view refused_redirect_prefix = "redirect to ";
constexpr std::string_view refused_redirect_suffix = " refused";

// The scheme of `address` in lower case ("http" for "HTTP://a/"), or empty when it names none.
std::string scheme_of(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme(address.substr(0, colon));
    for (auto& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return scheme;
}

// Only https is followed; a redirect elsewhere ends the transfer, and the caller must hear that
// rather than see the redirect's status as if it were the server's answer.
std::optional<Error> refused_redirect(CURL* curl, const std::string& url, CURLcode code, long status) {
    if (code != CURLE_UNSUPPORTED_PROTOCOL || status < 300 || status > 399) return std::nullopt;
    const char* target = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
    if (!target) curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &target);
    if (!target || target == url) return std::nullopt;
    const auto scheme = scheme_of(target);
    if (scheme.empty() || scheme == "https") return std::nullopt;
    return Error{std::string(refused_redirect_prefix) + scheme + std::string(refused_redirect_suffix)};
}

}  // namespace

void set_extra_ca_file(std::string path) {
    std::lock_guard lock(ca_mutex);
    extra_ca_file = std::move(path);
}

bool is_refused_redirect(const Error& error) {
    return error.text.starts_with(refused_redirect_prefix) && error.text.ends_with(refused_redirect_suffix);
}

void set_stall_timeout(std::chrono::seconds limit) { stall_seconds = static_cast<long>(limit.count()); }

namespace {

// One transfer; `deadline`, when given, bounds the whole of it.
Result<StreamOutcome> perform(const std::string& url, const StreamHandlers& handlers,
                              std::optional<std::chrono::milliseconds> deadline) {
    global_init();
    CURL* curl = curl_easy_init();
    if (!curl) return fail("failed to create the HTTP client");
    Transfer t{&handlers, curl, false, false, std::nullopt};
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // No limit on a transfer's length (a modpack may take long), but a peer that accepts and then
    // sends nothing for a minute is given up on, so no command waits for ever.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_seconds.load());
    if (deadline) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline->count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    {
        std::lock_guard lock(ca_mutex);
        if (!extra_ca_file.empty()) {
            // CAINFO names the extra file; CAPATH keeps the system store trusted as well.
            curl_easy_setopt(curl, CURLOPT_CAINFO, extra_ca_file.c_str());
            curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
    }

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    StreamOutcome outcome{status, {}, std::nullopt};
    char* content_type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
        outcome.content_type = content_type;
    std::string message = error_buffer[0] ? error_buffer : curl_easy_strerror(code);

    if (code == CURLE_OK) {
        if (!announce_response(t)) {
            // The caller did not want the (empty) body; nothing more to do.
        }
    } else if (auto refused = refused_redirect(curl, url, code, status)) {
        curl_easy_cleanup(curl);
        return std::unexpected(*refused);
    } else if (t.data_error) {
        curl_easy_cleanup(curl);
        return std::unexpected(*t.data_error);
    } else if (t.stopped_by_caller) {
        // Stopped on purpose after the status: not an error.
    } else if (status == 0) {
        curl_easy_cleanup(curl);
        return fail(message);
    } else {
        if (!t.response_seen) announce_response(t);
        outcome.body_error = Error{message};
    }
    curl_easy_cleanup(curl);
    return outcome;
}

}  // namespace

Result<StreamOutcome> get_streaming(const std::string& url, const StreamHandlers& handlers) {
    return perform(url, handlers, std::nullopt);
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
    auto outcome = perform(url, handlers, limits.deadline);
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
