#include "serve_site.hpp"

#include <httplib.h>

namespace quorvel::site {

Result<std::unique_ptr<SiteServer>> SiteServer::start(const std::filesystem::path& out, int port,
                                                      const ServeCertificates& certificates,
                                                      std::function<void(const std::string&)> log) {
    std::unique_ptr<SiteServer> site(new SiteServer());
    site->server_ = std::make_unique<httplib::SSLServer>(certificates.cert_file.c_str(), certificates.key_file.c_str());
    if (!site->server_->is_valid()) return fail("cannot start TLS with " + certificates.cert_file.string());
    if (!site->server_->set_mount_point("/", out.string()))
        return fail("cannot serve " + out.string() + ": not a folder");
    site->server_->set_logger(
        [log = std::move(log)](const httplib::Request& request, const httplib::Response& response) {
            if (log) log(request.method + " " + request.path + " " + std::to_string(response.status));
        });
    if (port == 0) {
        site->port_ = site->server_->bind_to_any_port("127.0.0.1");
        if (site->port_ < 0) return fail("cannot listen on 127.0.0.1");
    } else {
        if (!site->server_->bind_to_port("127.0.0.1", port))
            return fail("cannot listen on 127.0.0.1:" + std::to_string(port) + " (is it in use?)");
        site->port_ = port;
    }
    site->thread_ = std::thread([server = site->server_.get()] { server->listen_after_bind(); });
    return site;
}

SiteServer::~SiteServer() {
    stop();
    wait();
}

void SiteServer::wait() {
    if (thread_.joinable()) thread_.join();
}

void SiteServer::stop() {
    if (server_) server_->stop();
}

}  // namespace quorvel::site
