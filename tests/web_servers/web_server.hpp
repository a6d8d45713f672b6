#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "support/https_server.hpp"

namespace quorvel::test {

/// The static-file servers makers put their sites on, as Debian installs them.
enum class WebServerKind { nginx, caddy };

/// Which configuration a server runs: the tests' own (the README's settings with a request log
/// in `log_file()`), or the whole file `quorvel-site serve --print-config` prints for a maker's
/// host, as it is (nginx only), with the certificates and the loopback port put in.
enum class WebServerConfig { tests, printed };

/// The server's program; empty when this machine does not have it.
std::filesystem::path web_server_program(WebServerKind kind);

/// One of them, started by the test on a free loopback port, serving `root` over HTTPS with
/// `certificates` and the headers the README asks makers for; its log of requests (method, path,
/// status, protocol) lands in `log_file()`. Stopped when destroyed.
class WebServer {
public:
    /// Throws when the server does not start listening.
    WebServer(WebServerKind kind, const std::filesystem::path& root, const TestCertificates& certificates,
              const std::filesystem::path& work, WebServerConfig config = WebServerConfig::tests);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    int port() const { return port_; }
    /// The server's process id.
    int pid() const { return pid_; }
    std::filesystem::path log_file() const { return work_ / "access.log"; }
    /// The server's own error output, for a failure's message.
    std::string errors() const;

private:
    std::filesystem::path work_;
    int port_ = 0;
    int pid_ = -1;
};

}  // namespace quorvel::test
