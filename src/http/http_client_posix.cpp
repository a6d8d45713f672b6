// The transfer over libcurl (with OpenSSL), which verifies certificates against the system store.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "http/client_options.hpp"
#include "http/redirect.hpp"
#include "http/transfer.hpp"

namespace quorvel::http {
namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// A header of the last response (after any redirect), as sent; empty when it sent none.
std::string response_header(CURL* curl, const char* name) {
    curl_header* found = nullptr;
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK || !found || !found->value) return {};
    return found->value;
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
    if (t.response_seen) return !t.stopped_by_caller;
    t.response_seen = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    ResponseHead head{.status = status,
                      .length = std::nullopt,
                      .etag = response_header(t.curl, "ETag"),
                      .last_modified = response_header(t.curl, "Last-Modified"),
                      .content_range = response_header(t.curl, "Content-Range")};
    if (length >= 0) head.length = static_cast<std::uint64_t>(length);
    if (!tell_response(*t.handlers, head)) {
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

// Only https is followed; a redirect elsewhere ends the transfer, and the caller must hear that
// rather than see the redirect's status as if it were the server's answer.
std::optional<Error> refused_redirect_of(CURL* curl, const std::string& url, CURLcode code, long status) {
    if (code != CURLE_UNSUPPORTED_PROTOCOL || status < 300 || status > 399) return std::nullopt;
    const char* target = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
    if (!target) curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &target);
    if (!target || target == url) return std::nullopt;
    const auto scheme = scheme_of(target);
    if (scheme.empty() || scheme == "https") return std::nullopt;
    return refused_redirect(scheme);
}

void set_options(CURL* curl, const std::string& url, Transfer& t, char* error_buffer,
                 std::optional<std::chrono::milliseconds> deadline) {
    const auto& options = installed_client_options();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connect_timeout.count()));
    // Less than a byte a second over the stall time is a peer that has gone quiet.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_timeout.count()));
    if (deadline) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline->count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    if (!options.extra_ca_file.empty()) {
        // CAINFO names the extra file; CAPATH keeps the system store trusted as well.
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.extra_ca_file.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
}

}  // namespace

Result<StreamOutcome> transfer(const std::string& url, const StreamHandlers& handlers,
                               std::optional<std::chrono::milliseconds> deadline,
                               std::span<const std::string> request_headers) {
    global_init();
    CurlHandle handle(curl_easy_init());
    if (!handle) return fail("failed to create the HTTP client");
    CURL* curl = handle.get();
    Transfer t{&handlers, curl, false, false, std::nullopt};
    char error_buffer[CURL_ERROR_SIZE] = {};
    set_options(curl, url, t, error_buffer, deadline);
    HeaderList headers;
    for (const auto& line : request_headers) {
        // The list keeps its first node; a failed append leaves it as it was.
        curl_slist* first = curl_slist_append(headers.get(), line.c_str());
        if (!first) return fail("failed to create the HTTP client");
        if (!headers) headers.reset(first);
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    StreamOutcome outcome{status, {}, std::nullopt};
    char* content_type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
        outcome.content_type = content_type;

    if (code == CURLE_OK) {
        (void)announce_response(t);  // an empty body: the caller hears of the response now
        return outcome;
    }
    if (auto refused = refused_redirect_of(curl, url, code, status)) return std::unexpected(*refused);
    if (t.data_error) return std::unexpected(*t.data_error);
    if (t.stopped_by_caller) return outcome;  // stopped on purpose after the status: not an error
    const std::string message = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    if (status == 0) return fail(message);
    (void)announce_response(t);
    outcome.body_error = Error{message};
    return outcome;
}

}  // namespace quorvel::http
