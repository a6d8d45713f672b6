#include "support/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvel::test {
namespace {

void run(const std::string& command) {
    // Any nonzero status from the shell, a missing openssl tool included, throws with the command
    // in the message.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

bool write_all(SSL* ssl, const char* data, std::size_t size) {
    while (size > 0) {
        // Writes at most 1 MiB per call so the size fits SSL_write's int; partial writes continue
        // where they stopped, and any error or closed peer returns false.
        int n = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(SSL* ssl, const std::string& text) { return write_all(ssl, text.data(), text.size()); }

// Holds a connection open, sending nothing, until the client hangs up or the server stops.
void wait_for_hang_up(SSL* ssl, int fd, const std::atomic<bool>& stopping) {
    // Polls in 100 ms steps so stopping_ is checked; bytes that arrive are read and dropped until
    // SSL_read reports the close or an error.
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char byte;
        if (SSL_read(ssl, &byte, 1) <= 0) return;
    }
}

std::string reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 412: return "Precondition Failed";
        case 416: return "Range Not Satisfiable";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        // Codes not listed get the generic phrase "Status"; the status line still carries the
        // right number.
        default: return "Status";
    }
}

// The request's header lines after its request line.
std::vector<std::string> header_lines(const std::string& request) {
    std::vector<std::string> lines;
    // Starts after the request line and stops at the blank line ending the head, or where no
    // further CRLF is found. Example: "GET / HTTP/1.1\r\nHost: a\r\n\r\n" gives only "Host: a".
    std::size_t at = request.find("\r\n");
    while (at != std::string::npos) {
        const std::size_t end = request.find("\r\n", at + 2);
        if (end == std::string::npos || end == at + 2) break;
        lines.push_back(request.substr(at + 2, end - at - 2));
        at = end;
    }
    return lines;
}

// The value of header `name` (matched without case), if the request has it.
std::optional<std::string> header_value(const std::vector<std::string>& lines, std::string name) {
    for (const auto& line : lines) {
        const auto colon = line.find(':');
        // The colon must sit right after the name, so "Range" matches "range: x" but not "X-Range:
        // x". The same lookup also reads a route's own answer headers.
        if (colon == std::string::npos || colon != name.size()) continue;
        if (!std::equal(name.begin(), name.end(), line.begin(),
                        [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            continue;
        auto value = line.substr(colon + 1);
        // Only leading spaces are removed; trailing ones stay in the value.
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    return std::nullopt;
}

// A ranged route's answer to the request: the part of the body it asks for, or the whole.
void apply_range(Route& answer, const std::vector<std::string>& lines) {
    const auto range = header_value(lines, "Range");
    // Only open-ended "bytes=N-" ranges are honoured; any other Range header leaves the whole body
    // with the route's own status.
    if (!range || !range->starts_with("bytes=") || !range->ends_with("-")) return;
    if (const auto condition = header_value(lines, "If-Range")) {
        const auto etag = header_value(answer.headers, "ETag");
        const auto modified = header_value(answer.headers, "Last-Modified");
        // If-Range must equal the answer's ETag or Last-Modified value exactly; otherwise, or when
        // the answer has neither header, the whole body is sent.
        if (condition != etag && condition != modified) return;
    }
    const std::size_t start = std::stoull(range->substr(6));
    const std::string total = std::to_string(answer.body.size());
    if (start >= answer.body.size()) {
        answer.status = 416;
        answer.headers.push_back("Content-Range: bytes */" + total);
        answer.body.clear();
        return;
    }
    // Example: a 10-byte body with "bytes=4-" gives 206, "Content-Range: bytes 4-9/10", and the
    // last 6 bytes.
    answer.status = 206;
    answer.headers.push_back("Content-Range: bytes " + std::to_string(start) + "-" +
                             std::to_string(answer.body.size() - 1) + "/" + total);
    answer.body.erase(0, start);
}

TestCertificates files_in(const std::filesystem::path& dir) {
    return TestCertificates{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
}

// A certificate authority and a server certificate for localhost / 127.0.0.1 signed by it, made
// with the openssl tool in a fresh temporary folder.
std::filesystem::path make_certificates(const std::string& authority_name) {
    // mkdtemp replaces the X's and creates the folder, so each call gets its own.
    char pattern[] = "/tmp/quorvel-test-ca-XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    auto q = [&](const char* name) { return (dir / name).string(); };
    std::ofstream(q("server.ext")) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                      "basicConstraints=CA:FALSE\n"
                                      "keyUsage=digitalSignature,keyEncipherment\n"
                                      "extendedKeyUsage=serverAuth\n";
    std::string quiet = " >/dev/null 2>&1";
    // First a self-signed authority named authority_name, then a localhost key and signing
    // request, signed by that authority for two days; output is silenced, and a failure throws
    // through run.
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" + authority_name + "' -keyout " + q("ca.key") +
        " -out " + q("ca.pem") + quiet);
    run("openssl req -newkey rsa:2048 -nodes -subj '/CN=localhost' -keyout " + q("server.key") + " -out " +
        q("server.csr") + quiet);
    run("openssl x509 -req -in " + q("server.csr") + " -CA " + q("ca.pem") + " -CAkey " + q("ca.key") +
        " -CAcreateserial -days 2 -extfile " + q("server.ext") + " -out " + q("server.pem") + quiet);
    return dir;
}

}  // namespace

struct HttpsServer::State {
    void accept_loop();
    void serve(int fd);

    // produce(offset, size, out) must fill out with the size bytes of the body that start at
    // offset.
    struct Generated {
        std::uint64_t length;
        std::string content_type;
        std::function<void(std::uint64_t, std::size_t, char*)> produce;
    };

    void* ssl_ctx_ = nullptr;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, Generated> generated_;
    // One entry per request in the order they were recorded; request_headers_ grows alongside, at
    // the same index.
    std::vector<std::string> requests_;
    std::vector<std::vector<std::string>> request_headers_;
    // One thread per accepted connection, joined only in the destructor.
    std::vector<std::thread> connections_;
};

const TestCertificates& test_certificates() {
    // A function-local static, so the set is made once per process on first use.
    static const TestCertificates certificates = files_in(make_certificates("Quorvel Test CA"));
    return certificates;
}

const TestCertificates& untrusted_certificates() {
    // A second, unrelated authority: its server certificate is not signed by the test authority's
    // ca.pem.
    static const TestCertificates certificates = files_in(make_certificates("Quorvel Impostor CA"));
    return certificates;
}

TestCertificates kept_certificates(const std::filesystem::path& folder, const std::string& authority_name) {
    // Valid for two days from the day they were made, so each day has its own.
    const auto day = std::chrono::duration_cast<std::chrono::days>(std::chrono::system_clock::now().time_since_epoch());
    // Example: authority "Quorvel Test CA" on day 19800 since the epoch uses the folder "Quorvel
    // Test CA 19800".
    const auto dir = folder / (authority_name + " " + std::to_string(day.count()));
    // Sets arrive only by renaming a whole folder, so a folder holding server.key holds a complete
    // set.
    if (!std::filesystem::exists(dir / "server.key")) {
        // Made aside and moved into place whole, so runs side by side never see half a set.
        const auto made = make_certificates(authority_name);
        std::filesystem::create_directories(folder);
        std::error_code taken;  // another run's set got there first: theirs serves as well
        std::filesystem::rename(made, dir, taken);
        // The unused set is then deleted, with errors ignored.
        if (taken) std::filesystem::remove_all(made, taken);
    }
    return files_in(dir);
}

HttpsServer::HttpsServer(const TestCertificates& certs) : state_(std::make_unique<State>()) {
    State& s = *state_;
    // A client that gives up closes its end; writing to it must fail, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, certs.cert_file.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, certs.key_file.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot set up the test TLS context");
    s.ssl_ctx_ = ctx;

    // SOCK_CLOEXEC keeps the socket out of child processes, such as those std::system starts.
    s.listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(s.listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads it back.
    addr.sin_port = 0;
    if (bind(s.listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s.listen_fd_, 64) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    getsockname(s.listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    s.port_ = ntohs(addr.sin_port);
    // Captures the State by reference; it lives behind state_, so its address stays fixed for the
    // thread's life.
    s.acceptor_ = std::thread([&s] { s.accept_loop(); });
}

HttpsServer::~HttpsServer() {
    State& s = *state_;
    s.stopping_ = true;
    // Shutting down the listening socket wakes the poll in accept_loop at once.
    shutdown(s.listen_fd_, SHUT_RDWR);
    // The acceptor is joined before connections_ is taken, so no thread can be added after the
    // swap.
    if (s.acceptor_.joinable()) s.acceptor_.join();
    close(s.listen_fd_);
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(s.mutex_);
        connections.swap(s.connections_);
    }
    // Connection threads end once their answer is done; paced and stalled answers also stop on
    // stopping_.
    for (auto& t : connections)
        if (t.joinable()) t.join();
    // Freed only after every connection thread has freed its SSL object.
    SSL_CTX_free(static_cast<SSL_CTX*>(s.ssl_ctx_));
}

void HttpsServer::route(const std::string& path, Route route) {
    std::lock_guard lock(state_->mutex_);
    // Replaces any earlier route at the same path; each request copies the route, so a change
    // reaches only later requests.
    state_->routes_[path] = std::move(route);
}

void HttpsServer::route_generated(const std::string& path, std::uint64_t length, std::string content_type,
                                  std::function<void(std::uint64_t, std::size_t, char*)> produce) {
    std::lock_guard lock(state_->mutex_);
    // A path with a generated route is answered by it even when a fixed route also exists.
    state_->generated_[path] = State::Generated{length, std::move(content_type), std::move(produce)};
}

int HttpsServer::port() const { return state_->port_; }
// Uses "localhost" so the name matches the certificate's DNS entry.
std::string HttpsServer::host() const { return "localhost:" + std::to_string(port()); }
std::string HttpsServer::base_url() const { return "https://" + host(); }

std::vector<std::string> HttpsServer::requests() const {
    std::lock_guard lock(state_->mutex_);
    // Targets keep their query strings.
    return state_->requests_;
}

std::vector<std::vector<std::string>> HttpsServer::request_headers() const {
    std::lock_guard lock(state_->mutex_);
    return state_->request_headers_;
}

void HttpsServer::State::accept_loop() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // The thread is started under the lock, so the destructor's swap sees every thread.
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpsServer::State::serve(int fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(ssl, fd);
    // One request per connection keeps the server simple; clients open a new one each time.
    if (SSL_accept(ssl) == 1) {
        std::string request;
        char buffer[4096];
        // Reads until the blank line that ends the head; a request body is never read. If the
        // client closes first, whatever arrived is parsed, and an empty target gives an empty
        // path.
        while (request.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::istringstream first_line(request.substr(0, request.find("\r\n")));
        std::string method, target;
        first_line >> method >> target;
        // The query is stripped for the route lookup but kept in the recorded target.
        auto path = target.substr(0, target.find('?'));

        std::optional<Route> answer;
        std::optional<Generated> generated;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(target);
            request_headers_.push_back(header_lines(request));
            if (auto it = routes_.find(path); it != routes_.end()) {
                // A copy, so before_answer and apply_range change only this answer, not the stored
                // route.
                answer = it->second;
                // Each answer takes its own cut.
                if (!it->second.cuts.empty()) it->second.cuts.erase(it->second.cuts.begin());
            }
            if (auto it = generated_.find(path); it != generated_.end()) generated = it->second;
        }
        // A generated body always answers 200 with its full length, for HEAD and Range requests
        // alike.
        if (generated) {
            std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + generated->content_type +
                               "\r\nContent-Length: " + std::to_string(generated->length) +
                               "\r\nConnection: close\r\n\r\n";
            if (write_all(ssl, head)) {
                // Produced in 1 MiB chunks, so a large body never sits in memory whole; a failed
                // write ends the answer.
                std::vector<char> chunk(1 << 20);
                for (std::uint64_t offset = 0; offset < generated->length;) {
                    auto size =
                        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), generated->length - offset));
                    generated->produce(offset, size, chunk.data());
                    if (!write_all(ssl, chunk.data(), size)) break;
                    offset += size;
                }
            }
        } else {
            // A path with no route gets a plain-text 404.
            if (!answer) answer = Route{.status = 404, .body = "not found", .content_type = "text/plain"};
            if (answer->before_answer) answer->before_answer();
            if (answer->ranges) apply_range(*answer, header_lines(request));
            std::optional<std::size_t> cut;
            // A cut longer than the body is treated as the body's length.
            if (!answer->cuts.empty()) cut = std::min(answer->cuts.front(), answer->body.size());
            std::string head = "HTTP/1.1 " + std::to_string(answer->status) + " " + reason(answer->status) + "\r\n";
            if (!answer->content_type.empty()) head += "Content-Type: " + answer->content_type + "\r\n";
            head += "Connection: close\r\n";
            for (const auto& line : answer->headers) head += line + "\r\n";
            // Example: a 70000-byte body goes out as a 0x10000-byte chunk and a 0x1170-byte chunk.
            // Chunked answers ignore HEAD, pace and cuts; cut_chunked leaves out the final
            // zero-length chunk, so the body never ends.
            if (answer->chunked) {
                head += "Transfer-Encoding: chunked\r\n\r\n";
                std::ostringstream chunk;
                const std::string& body = answer->body;
                for (std::size_t at = 0; at < body.size(); at += 65536) {
                    auto piece = body.substr(at, 65536);
                    chunk << std::hex << piece.size() << "\r\n" << piece << "\r\n";
                }
                if (!answer->cut_chunked) chunk << "0\r\n\r\n";
                write_all(ssl, head + chunk.str());
            } else {
                // A non-negative announced_length replaces the true length in Content-Length, so
                // the header can claim more or fewer bytes than are sent.
                auto length = answer->announced_length >= 0 ? static_cast<std::uint64_t>(answer->announced_length)
                                                            : answer->body.size();
                head += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
                // HEAD gets only the head, with the Content-Length a GET would get.
                if (method == "HEAD") {
                    write_all(ssl, head);
                } else if (answer->pace > std::chrono::milliseconds::zero()) {
                    // Paced answers write one body byte per pace after the head, stopping on a
                    // failed write or stopping_.
                    bool sending = write_all(ssl, head);
                    for (std::size_t at = 0; sending && at < answer->body.size() && !stopping_; ++at) {
                        sending = write_all(ssl, answer->body.data() + at, 1);
                        std::this_thread::sleep_for(answer->pace);
                    }
                } else if (cut) {
                    // Closed without a word after the cut, as a dropped connection ends.
                    write_all(ssl, head + answer->body.substr(0, *cut));
                    // SSL_shutdown is skipped here, so no TLS close_notify is sent before the
                    // socket closes.
                    SSL_free(ssl);
                    close(fd);
                    return;
                } else {
                    write_all(ssl, head + answer->body);
                }
            }
            // With stall set, the connection stays open after the answer until the client hangs up
            // or the server stops.
            if (answer->stall) wait_for_hang_up(ssl, fd, stopping_);
        }
        // Sends close_notify when the answer ends normally; a failed handshake goes straight to
        // freeing.
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(fd);
}

}  // namespace quorvel::test
