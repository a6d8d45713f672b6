#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

/// A certificate authority and a server certificate for localhost / 127.0.0.1, made with the
/// openssl tool in a temporary folder when first asked for and shared by every server of the run.
struct TestCertificates {
    std::filesystem::path ca_file;
    std::filesystem::path cert_file;
    std::filesystem::path key_file;
};
const TestCertificates& test_certificates();
/// The same for an authority that nothing trusts: a server with these is an impostor.
const TestCertificates& untrusted_certificates();
/// A set for `authority_name` kept in `folder` for later runs (made there when missing or out of
/// date), for a program started once per test whose peer must not pay for new keys every time.
TestCertificates kept_certificates(const std::filesystem::path& folder, const std::string& authority_name);

/// One canned answer.
struct Route {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    /// Send no Content-Length; the body is sent in chunks ("Transfer-Encoding: chunked").
    bool chunked = false;
    /// Announce this many bytes but close the connection after sending `body` (a broken body).
    std::int64_t announced_length = -1;
    /// Called before the answer is sent (to hold a request back, for example).
    std::function<void()> before_answer;
    /// Extra header lines, each "Name: value" (a redirect's Location, for example).
    std::vector<std::string> headers;
    /// Chunked only: close the connection before the last chunk, so the body breaks off.
    bool cut_chunked = false;
    /// After what was to be sent, send nothing more and keep the connection open until the client
    /// hangs up or the server stops (a peer that stalls).
    bool stall = false;
    /// Not chunked: send the body one byte per pace, as a peer that trickles does, until it is all
    /// sent, the client hangs up or the server stops.
    std::chrono::milliseconds pace{};
    /// POSIX only: answer "Range: bytes=N-" with 206 and `body` from N on, as static-file servers do; an
    /// If-Range that is not this route's ETag or Last-Modified (from `headers`) gets the whole body.
    bool ranges = false;
    /// POSIX only: the n-th answer of this route sends `cuts[n]` bytes of its body and closes the connection
    /// (a download cut off); answers beyond the list are whole.
    std::vector<std::size_t> cuts = {};
};

/// A real HTTPS server on 127.0.0.1 with a free port, answering GET requests from a route table.
/// Unknown paths answer 404. Stops (and joins its threads) when destroyed. Under wine it runs on
/// the host (tests/http/peer), reached through with-https-peer's control port; a route's
/// `before_answer` still runs in the test program, and `route_generated` is POSIX's alone.
class HttpsServer {
public:
    /// Serves with `certificates` (the test CA's unless told otherwise).
    explicit HttpsServer(const TestCertificates& certificates = test_certificates());
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    void route(const std::string& path, Route route);
    /// A large body produced on the fly by `produce(offset, size, out)` (for benchmarks).
    void route_generated(const std::string& path, std::uint64_t length, std::string content_type,
                         std::function<void(std::uint64_t offset, std::size_t size, char* out)> produce);

    int port() const;
    /// "localhost:<port>"
    std::string host() const;
    /// "https://localhost:<port>"
    std::string base_url() const;
    /// Paths requested so far, in order.
    std::vector<std::string> requests() const;
    /// The header lines of each request so far, in order, without the request line (POSIX only).
    std::vector<std::vector<std::string>> request_headers() const;

private:
    // The server itself on POSIX (https_server.cpp); under wine, a server the host's peer runs for
    // this program (https_server_remote.cpp).
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorvel::test
