#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/error.hpp"
#include "certificates.hpp"

namespace httplib {
class SSLServer;
}

// `quorvel-site serve OUT`: a built tree over HTTPS on loopback, for trying a release before it
// is uploaded.

namespace quorvel::site {

class SiteServer {
public:
    /// Serves `out` on 127.0.0.1:`port` (a free port when 0) with the certificates given, logging
    /// each request through `log` ("GET /launchs/demo.json 200"). Fails when the port is taken.
    static Result<std::unique_ptr<SiteServer>> start(const std::filesystem::path& out, int port,
                                                     const ServeCertificates& certificates,
                                                     std::function<void(const std::string&)> log);
    ~SiteServer();
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    int port() const { return port_; }
    /// Returns when the server stops.
    void wait();
    void stop();

private:
    SiteServer() = default;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace quorvel::site
