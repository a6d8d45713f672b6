#include "serve_site.hpp"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace quorvel::site {
namespace {

// The types the launcher and its page read, by name, as the printed server configurations give
// them; anything else goes out as plain bytes.
std::string content_type_of(const std::filesystem::path& file) {
    static const std::array<std::pair<std::string_view, std::string_view>, 9> types{{
        {".json", "application/json"},
        {".zip", "application/zip"},
        {".txt", "text/plain"},
        {".mp4", "video/mp4"},
        {".webm", "video/webm"},
        {".html", "text/html"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
    }};
    const std::string extension = file.extension().string();
    for (const auto& [name, type] : types)
        if (extension == name) return std::string(type);
    return "application/octet-stream";
}

// The file under `out` that an already decoded request path names, or nothing for a path that
// steps out of the tree or names no regular file. A path ending in "/" names its index.html.
std::optional<std::filesystem::path> served_file(const std::filesystem::path& out, std::string path) {
    if (path.empty() || path.front() != '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return std::nullopt;
    if (path.back() == '/') path += "index.html";
    std::filesystem::path file = out;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = std::string_view(path).substr(start, end - start);
        if (segment == "..") return std::nullopt;
        if (!segment.empty() && segment != ".") file /= std::string(segment);
        start = end + 1;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    return file;
}

// Answers a request from the file it names, read in pieces as the connection takes them, so a
// modpack of gigabytes costs the server a buffer, not its size, and ranges are answered from the
// same reader.
void answer_from_file(const std::filesystem::path& out, const httplib::Request& request, httplib::Response& response) {
    const auto file = served_file(out, request.path);
    if (!file) {
        response.status = 404;
        return;
    }
    auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(*file, error);
    if (!*stream || error) {
        response.status = 404;
        return;
    }
    response.set_content_provider(static_cast<std::size_t>(size), content_type_of(*file),
                                  [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      std::array<char, std::size_t{64} * 1024> buffer;
                                      stream->clear();
                                      stream->seekg(static_cast<std::streamoff>(offset));
                                      const auto wanted = static_cast<std::streamsize>(std::min(length, buffer.size()));
                                      stream->read(buffer.data(), wanted);
                                      const std::streamsize got = stream->gcount();
                                      return got > 0 && sink.write(buffer.data(), static_cast<std::size_t>(got));
                                  });
}

}  // namespace

Result<std::unique_ptr<SiteServer>> SiteServer::start(const std::filesystem::path& out, int port,
                                                      const ServeCertificates& certificates,
                                                      std::function<void(const std::string&)> log) {
    std::unique_ptr<SiteServer> site(new SiteServer());
    site->server_ = std::make_unique<httplib::SSLServer>(certificates.cert_file.c_str(), certificates.key_file.c_str());
    if (!site->server_->is_valid()) return fail("cannot start TLS with " + certificates.cert_file.string());
    std::error_code error;
    if (!std::filesystem::is_directory(out, error)) return fail("cannot serve " + out.string() + ": not a folder");
    site->server_->Get(".*", [out](const httplib::Request& request, httplib::Response& response) {
        answer_from_file(out, request, response);
    });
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
