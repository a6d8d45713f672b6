// The transfer over WinHTTP: the system's own TLS stack and certificate store, so no TLS library
// or CA bundle ships with the program. Redirects are followed here, one request per hop, so the
// https-only rule is ours and exact.
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "http/redirect.hpp"
#include "http/transfer.hpp"
#include "platform/files.hpp"
#include "platform/windows_text.hpp"
#include "server_contract/https_address.hpp"

namespace quorvel::http {
namespace {

using Clock = std::chrono::steady_clock;
// A redirect that arrives when `hop` already equals this count is not followed: ten hops are
// followed, and the eleventh redirect's own response goes to the caller with a body error.
constexpr int max_redirects = 10;

// Each deleter below closes or frees its handle with the matching Windows call, so every early
// return in the transfer releases whatever was opened before it.
struct InternetClose {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetClose>;

struct StoreClose {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using CertStore = std::unique_ptr<void, StoreClose>;

struct CertificateFree {
    void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct ChainFree {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// WinHTTP's codes have their texts in winhttp.dll, which not every system's FormatMessage
// finds; the ones a user meets are named here.
std::string winhttp_error_text(DWORD code) {
    // Codes not named here fall through to the platform's general message text.
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT: return "the operation timed out";
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "the server name could not be resolved";
        case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect to the server";
        case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection with the server was reset";
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the server's answer is not valid HTTP";
        case ERROR_WINHTTP_INVALID_URL: return "the address is not valid";
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "the address's scheme is not supported";
        case ERROR_WINHTTP_SECURE_FAILURE: return "the TLS connection failed: the server's certificate is not trusted";
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "the server's certificate is for another name";
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "the server's certificate has expired or is not yet valid";
        case ERROR_WINHTTP_SECURE_INVALID_CA: return "the server's certificate is not trusted";
        case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "the server's certificate has been revoked";
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "the TLS connection failed";
        default: return platform::windows_error_text(code);
    }
}

// GetLastError is read first, before anything else can overwrite it, so callers must call this
// directly after the failing call; the text reads like "could not connect to the server (connect,
// error N)".
Error last_error(std::string_view step) {
    const DWORD code = GetLastError();
    return Error{winhttp_error_text(code) + " (" + std::string(step) + ", error " + std::to_string(code) + ")"};
}

/// The trust the build adds to the system store: the certificates of the extra CA file.
struct ExtraTrust {
    // Null when the options name no extra CA file; `send` then leaves certificate checks to
    // WinHTTP and the system store alone.
    CertStore store;
    bool empty() const { return !store; }
};

// An empty path is not an error: it yields an empty trust. Any other path must read and hold at
// least one certificate, or the whole transfer fails before connecting.
Result<ExtraTrust> load_extra_trust(const std::string& pem_file) {
    if (pem_file.empty()) return ExtraTrust{};
    // The path's bytes are taken as UTF-8 by copying them into a u8string before building the
    // filesystem path.
    const std::u8string path(pem_file.begin(), pem_file.end());
    auto text = platform::read_file(std::filesystem::path(path));
    if (!text) return fail("cannot read the trusted CA file " + pem_file + ": " + text.error().text);
    CertStore store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!store) return std::unexpected(last_error("CertOpenStore"));
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    int added = 0;
    // Each search for the next BEGIN marker starts one byte past the last, and each block runs
    // from its BEGIN to the first END after it.
    for (std::size_t at = text->find(begin); at != std::string::npos; at = text->find(begin, at + 1)) {
        const auto stop = text->find(end, at);
        // A BEGIN with no END after it ends the scan; certificates already added are kept.
        if (stop == std::string::npos) break;
        const auto block = std::string_view(*text).substr(at, stop + end.size() - at);
        DWORD size = 0;
        // The first call only measures the decoded size; a block that fails to decode is skipped,
        // not reported.
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                  &size, nullptr, nullptr))
            continue;
        std::vector<BYTE> der(size);
        if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                  &size, nullptr, nullptr))
            continue;
        // CERT_STORE_ADD_ALWAYS adds a certificate even when the same one is already in the store;
        // only successful adds count toward `added`.
        if (CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_ALWAYS,
                                             nullptr))
            ++added;
    }
    if (added == 0) return fail("the trusted CA file " + pem_file + " holds no certificate");
    return ExtraTrust{std::move(store)};
}

// Runs the SSL chain policy for `host` (name, dates, usage). With `allow_unknown_root`, both the
// policy flag and the SSL check flag let only an unknown root pass, and every other check still
// applies.
bool verified_for(PCCERT_CHAIN_CONTEXT chain, const std::wstring& host, bool allow_unknown_root) {
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = allow_unknown_root ? SECURITY_FLAG_IGNORE_UNKNOWN_CA : 0;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = allow_unknown_root ? CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG : 0;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) && status.dwError == 0;
}

// WinHTTP was told to let an unknown root pass, so the chain is checked here in full: trusted
// when it verifies against the system store, or when its root is one of the extra CA file's
// certificates and it verifies for the host in every other respect (name, dates, usage).
Result<> verify_server(HINTERNET request, const std::wstring& host, const ExtraTrust& trust) {
    // The server's certificate is only available once WinHttpSendRequest has completed the TLS
    // handshake, which is why `send` calls this between sending and receiving.
    PCCERT_CONTEXT raw = nullptr;
    DWORD size = sizeof raw;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) || !raw)
        return std::unexpected(last_error("server certificate"));
    // Owning the context from here on frees it on every return below.
    const Certificate server(raw);

    // The collection lets the chain builder reach both the intermediates the server sent and the
    // extra CA file's certificates, so a chain can end at an extra root.
    CertStore candidates(CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
    if (!candidates) return std::unexpected(last_error("CertOpenStore"));
    CertAddStoreToCollection(candidates.get(), server->hCertStore, 0, 0);  // what the server sent along
    CertAddStoreToCollection(candidates.get(), trust.store.get(), 0, 0);

    // Asking for the server-authentication usage makes a certificate not meant for TLS servers
    // break the chain.
    char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
    LPSTR usages[] = {server_auth};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, server.get(), nullptr, candidates.get(), &para, 0, nullptr, &built))
        return std::unexpected(last_error("CertGetCertificateChain"));
    const Chain chain(built);

    // The chain's own status is checked as well as the policy: some SSL policies pass a chain that
    // ends short of any root (wine's does).
    const DWORD chain_errors = chain->TrustStatus.dwErrorStatus;
    // First path: the chain has no error at all and passes the policy against the system's roots.
    if (chain_errors == CERT_TRUST_NO_ERROR && verified_for(chain.get(), host, false)) return {};
    // The fallback takes only a single simple chain whose sole error is an untrusted root; any
    // other error, such as an expired or revoked certificate, falls through to the failure.
    const CERT_SIMPLE_CHAIN* simple = chain->cChain == 1 ? chain->rgpChain[0] : nullptr;
    if (simple && simple->cElement > 0 && (chain_errors & ~CERT_TRUST_IS_UNTRUSTED_ROOT) == 0) {
        // The last element is the root; it must be an exact copy of one of the extra file's
        // certificates, not merely share a name with one.
        PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
        PCCERT_CONTEXT in_extra =
            CertFindCertificateInStore(trust.store.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr);
        const Certificate found(in_extra);
        // With the root matched, the policy is run again letting only the unknown root pass, so
        // name, dates and usage are still checked.
        if (found && verified_for(chain.get(), host, true)) return {};
    }
    return fail("the server's certificate is not trusted");
}

// WinHTTP reads a zero timeout as no limit, so a span that is used up or negative becomes 1 ms;
// the top bound keeps the value within a signed int for WinHttpSetTimeouts. For example, 60 s
// gives 60000.
DWORD milliseconds_of(std::chrono::milliseconds span) {
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(span.count(), 1, 0x7fffffff));
}

// The first call only asks for the size in bytes; a header the response lacks gives nullopt. The
// second call reports the length without the terminator, and the resize trims to it.
std::optional<std::wstring> header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    value.resize(size / sizeof(wchar_t));
    return value;
}

// The whole value must be digits: "12 " or a value too large for 64 bits gives nullopt, and the
// body is then read as one of unknown length.
std::optional<std::uint64_t> announced_length(HINTERNET request) {
    const auto text = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text) return std::nullopt;
    const auto digits = platform::utf8_text(*text);
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return length;
}

// Only these statuses are followed; 300, 304 and others reach the caller as the final response.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// One transfer: the deadline and the stall limit decide how long each wait may take.
class Transfer {
public:
    // The options are copied once per transfer, so every hop uses the same limits.
    Transfer(const StreamHandlers& handlers, std::optional<std::chrono::milliseconds> deadline,
             std::span<const std::string> request_headers)
        : handlers_(handlers), options_(client_options()), deadline_(deadline), start_(Clock::now()) {
        // Each header is widened and ended with CRLF, the form WinHttpSendRequest takes for
        // several added headers.
        for (const auto& line : request_headers) request_headers_ += platform::wide_text(line) + L"\r\n";
    }

    Result<StreamOutcome> run(std::string url) {
        // The CA file is read anew for each transfer; a missing or empty file fails before any
        // connection is made.
        auto trust = load_extra_trust(options_.extra_ca_file);
        if (!trust) return std::unexpected(trust.error());
        trust_ = std::move(*trust);
        session_.reset(WinHttpOpen(L"Quorvel Launcher", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session_) return fail("failed to create the HTTP client: " + last_error("WinHttpOpen").text);
        const int connect_ms = static_cast<int>(milliseconds_of(options_.connect_timeout));
        const int stall_ms = static_cast<int>(milliseconds_of(options_.stall_timeout));
        // The connect limit covers name resolution and connecting, and the stall limit covers
        // sending and receiving. `wait_no_longer_than_allowed` later narrows the receive limits
        // per request.
        WinHttpSetTimeouts(session_.get(), connect_ms, connect_ms, stall_ms, stall_ms);

        for (int hop = 0;; ++hop) {
            auto sent = send(url);
            if (!sent) return std::unexpected(sent.error());
            const long status = status_code();
            // A redirect status without a Location header is treated as the final response and
            // handed to `receive`.
            if (is_redirect(status)) {
                const auto location = header(request_.get(), WINHTTP_QUERY_LOCATION);
                if (location) {
                    // A relative Location is resolved against the address of the hop that returned
                    // it.
                    const auto target = resolve_location(url, platform::utf8_text(*location));
                    if (!target) return fail("the server redirected to an address that is not valid");
                    // Any non-https target is refused, even from a server reached over http, and
                    // the refusal is the transfer's failure rather than a body error.
                    if (!server_contract::is_https_address(*target))
                        return std::unexpected(refused_redirect(scheme_of(*target)));
                    if (hop < max_redirects) {
                        url = *target;
                        continue;
                    }
                    // The last redirect's head still reaches the caller, and its body is not read.
                    return receive(status, Error{"more than " + std::to_string(max_redirects) + " redirects"});
                }
            }
            return receive(status, std::nullopt);
        }
    }

private:
    // Opens the request for `url` and waits for its response's headers.
    Result<> send(const std::string& url) {
        const std::wstring address = platform::wide_text(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        // Setting these lengths to -1 makes WinHttpCrackUrl point each part into `address` rather
        // than copy it, so `address` must outlive the use of `parts`.
        parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
        if (!WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts))
            return std::unexpected(last_error("address"));
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        // The fragment is never sent; a path and query that end up empty become "/".
        target = target.substr(0, target.find(L'#'));
        if (target.empty()) target = L"/";

        // The old request is closed before its connection is replaced, since the request hangs off
        // that connection.
        request_.reset();
        connection_.reset(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
        if (!connection_) return std::unexpected(last_error("connect"));
        request_.reset(WinHttpOpenRequest(connection_.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
        if (!request_) return std::unexpected(last_error("request"));
        // WinHTTP itself is told never to redirect, so each redirect comes back to `run`, which
        // applies the https rule and the hop count.
        DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
        // The own check runs only for https with extra trust; otherwise WinHTTP's default
        // validation against the system store stays in force.
        const bool own_check = secure && !trust_.empty();
        if (own_check) {
            // The root may be the extra CA's, which the system store does not hold; the chain is
            // then verified below, before any byte of the response is read.
            DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            WinHttpSetOption(request_.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
        }

        // The deadline is checked, and the receive limits set, before each blocking call.
        if (auto waited = wait_no_longer_than_allowed(); !waited) return waited;
        const wchar_t* headers = request_headers_.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : request_headers_.c_str();
        const auto headers_length = static_cast<DWORD>(request_headers_.size());
        if (!WinHttpSendRequest(request_.get(), headers, headers_length, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return std::unexpected(wait_error("send"));
        // The chain is verified here, after the handshake and before any response byte is read,
        // because WinHTTP was told to let an unknown root through.
        if (own_check)
            if (auto trusted = verify_server(request_.get(), host, trust_); !trusted) return trusted;
        if (auto waited = wait_no_longer_than_allowed(); !waited) return waited;
        if (!WinHttpReceiveResponse(request_.get(), nullptr)) return std::unexpected(wait_error("response"));
        return {};
    }

    // A failed query leaves the status at 0.
    long status_code() {
        DWORD status = 0;
        DWORD size = sizeof status;
        WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        return static_cast<long>(status);
    }

    // The final response: the caller hears of it, then its body is read unless the caller
    // declines it or `failure` says it cannot be.
    Result<StreamOutcome> receive(long status, std::optional<Error> failure) {
        // The content type is recorded before the caller is told, so it is returned even when the
        // body is declined.
        StreamOutcome outcome{status, {}, std::nullopt};
        if (auto type = header(request_.get(), WINHTTP_QUERY_CONTENT_TYPE))
            outcome.content_type = platform::utf8_text(*type);
        const auto length = announced_length(request_.get());
        const auto text_of = [&](DWORD which) {
            const auto value = header(request_.get(), which);
            return value ? platform::utf8_text(*value) : std::string();
        };
        const ResponseHead head{.status = status,
                                .length = length,
                                .etag = text_of(WINHTTP_QUERY_ETAG),
                                .last_modified = text_of(WINHTTP_QUERY_LAST_MODIFIED),
                                .content_range = text_of(WINHTTP_QUERY_CONTENT_RANGE)};
        // A caller that declines the head gets a plain outcome with no error and no body read.
        if (!tell_response(handlers_, head)) return outcome;
        // A failure known before the body, such as too many redirects, is reported only after the
        // caller has seen the head.
        if (failure) {
            outcome.body_error = std::move(failure);
            return outcome;
        }
        // One 64 KiB buffer is reused for every piece, so `on_data` must copy what it keeps before
        // returning.
        std::vector<char> buffer(64 * 1024);
        std::uint64_t received = 0;
        for (;;) {
            if (auto waited = wait_no_longer_than_allowed(); !waited) {
                outcome.body_error = waited.error();
                return outcome;
            }
            // Waiting for what is there, rather than for a full buffer, keeps every wait within
            // the stall and deadline limits however slowly the body trickles in.
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(request_.get(), &available)) {
                outcome.body_error = wait_error("body");
                return outcome;
            }
            // Zero bytes available marks the end of the body.
            if (available == 0) break;
            DWORD read = 0;
            const auto wanted = static_cast<DWORD>(std::min<std::size_t>(available, buffer.size()));
            if (!WinHttpReadData(request_.get(), buffer.data(), wanted, &read)) {
                outcome.body_error = wait_error("body");
                return outcome;
            }
            if (read == 0) break;
            received += read;
            // A failure from `on_data` is the transfer's failure, not a body error, so the caller
            // gets back exactly what it returned.
            if (handlers_.on_data)
                if (auto taken = handlers_.on_data(std::span<const char>(buffer.data(), read)); !taken)
                    return std::unexpected(taken.error());
        }
        // A body shorter than announced is a body error: 1000 announced with 600 received reads
        // "closed 400 bytes before the end".
        if (length && received < *length)
            outcome.body_error = Error{"the connection closed " + std::to_string(*length - received) +
                                       " bytes before the end of the body"};
        return outcome;
    }

    // Before each wait: the receive limit is the stall time, or what is left of the deadline
    // when that is shorter; a deadline already passed ends the transfer.
    Result<> wait_no_longer_than_allowed() {
        // For example, with a 60 s stall limit, a 60000 ms deadline and 45 s already gone, the
        // limit becomes 15000 ms.
        auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(options_.stall_timeout);
        if (deadline_) {
            const auto left = *deadline_ - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
            if (left <= std::chrono::milliseconds::zero()) return std::unexpected(deadline_error());
            limit = std::min(limit, left);
        }
        DWORD ms = milliseconds_of(limit);
        // Both receive timeouts are set, so the wait for the response head and each body read
        // share the same bound.
        WinHttpSetOption(request_.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
        WinHttpSetOption(request_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
        return {};
    }

    // A wait that failed: a timeout says which limit it was.
    Error wait_error(std::string_view step) {
        // The code is read before anything else can overwrite it, then restored so `last_error`
        // reports the same code.
        const DWORD code = GetLastError();
        if (code != ERROR_WINHTTP_TIMEOUT) {
            SetLastError(code);
            return last_error(step);
        }
        // A timeout after the deadline has passed is reported as the deadline; any other timeout
        // is the stall limit's.
        if (deadline_ && Clock::now() - start_ >= *deadline_) return deadline_error();
        return Error{"the server sent nothing for " + std::to_string(options_.stall_timeout.count()) + " seconds"};
    }

    // Only called when `deadline_` is set: `wait_no_longer_than_allowed` and `wait_error` each
    // check it first.
    Error deadline_error() const {
        return Error{"the transfer took longer than " + std::to_string(deadline_->count()) + " milliseconds"};
    }

    // Held by reference: the handlers must outlive the transfer, which `transfer` ensures by
    // building and running it in one expression.
    const StreamHandlers& handlers_;
    const ClientOptions options_;
    std::optional<std::chrono::milliseconds> deadline_;
    Clock::time_point start_;
    ExtraTrust trust_;
    // Members are destroyed in reverse order, so the request closes before its connection and the
    // connection before the session.
    Internet session_;
    Internet connection_;
    Internet request_;
    std::wstring request_headers_;  // "Name: value\r\n" each
};

}  // namespace

// Each call builds a fresh Transfer, so no session, trust store or timing is shared between
// requests.
Result<StreamOutcome> transfer(const std::string& url, const StreamHandlers& handlers,
                               std::optional<std::chrono::milliseconds> deadline,
                               std::span<const std::string> request_headers) {
    return Transfer(handlers, deadline, request_headers).run(url);
}

}  // namespace quorvel::http
