/*
 * Starts a real nginx or Caddy process for tests, serving a folder over TLS on a free loopback
 * port with the test's certificates. The constructor writes the chosen configuration into the work
 * folder and spawns the program with its output appended to stderr.log. It then waits until the
 * port accepts connections, or throws with the collected logs. The destructor sends SIGTERM and
 * reaps the process. nginx can run either a hand-written configuration or the one
 * site::server_config prints, adapted for an unprivileged test process.
 */
#include "web_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server_config.hpp"

extern char** environ;

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// Port 0 from the zeroed address lets the kernel choose a free port, which getsockname reads back.
// The socket is then closed so the server can bind that port itself.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Used as a readiness probe: a completed connect means the server is listening.
bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The configuration the README gives makers, on this port and folder: the archives' and profiles'
// types, no caching for what changes in place, a year for versioned archives.
std::string nginx_config(int port, const fs::path& root, const TestCertificates& certificates, const fs::path& work) {
    const std::string w = work.string();
    return "daemon off;\nmaster_process off;\npid " + w + "/nginx.pid;\nerror_log " + w + "/error.log;\n" +
           "events {}\nhttp {\n"
           "    types { application/zip zip; application/json json; text/plain txt; }\n"
           "    default_type application/octet-stream;\n"
           "    log_format plain '$request_method $uri $status $server_protocol';\n"
           "    access_log " +
           w +
           "/access.log plain;\n"
           "    client_body_temp_path " +
           w + "/body; proxy_temp_path " + w +
           "/proxy;\n"
           "    fastcgi_temp_path " +
           w + "/fastcgi; uwsgi_temp_path " + w + "/uwsgi; scgi_temp_path " + w +
           "/scgi;\n"
           "    gzip on; gzip_types application/json text/plain;\n"
           "    server {\n"
           "        listen 127.0.0.1:" +
           std::to_string(port) +
           " ssl http2;\n"
           "        ssl_certificate " +
           certificates.cert_file.string() +
           ";\n"
           "        ssl_certificate_key " +
           certificates.key_file.string() +
           ";\n"
           "        root " +
           root.string() +
           ";\n"
           "        location /launchs/ { add_header Cache-Control \"no-cache\"; }\n"
           "        location = /launcher/update.json { add_header Cache-Control \"no-cache\"; }\n"
           "        location ~ \\.zip$ { add_header Cache-Control \"public, max-age=31536000, immutable\"; }\n"
           "    }\n}\n";
}

// The search resumes after the inserted text, so a replacement that contains from cannot be
// matched again. Replacing "a" with "aa" in "a" gives "aa" and stops.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What a maker gets from `quorvel-site serve --print-config nginx`, unchanged but for what only a
// test's own unprivileged process needs: the certificates, the loopback port, no daemon, and its
// pid, logs and temporary files kept in `work` rather than the system's folders.
std::string printed_nginx_config(int port, const fs::path& root, const TestCertificates& certificates,
                                 const fs::path& work) {
    const std::string w = work.string();
    // The replacements below assume the printed text contains "listen 443 " and "\nhttp {\n". If
    // either is absent, replaced leaves the text as it is and the server keeps that part of the
    // printed configuration.
    std::string text = site::server_config(site::WebServer::nginx, "localhost", root.string());
    text = replaced(text, site::certificate_placeholder, certificates.cert_file.string());
    text = replaced(text, site::key_placeholder, certificates.key_file.string());
    text = replaced(text, "listen 443 ", "listen 127.0.0.1:" + std::to_string(port) + " ");
    text = replaced(text, "\nhttp {\n",
                    "\nhttp {\n    log_format plain '$request_method $uri $status $server_protocol';\n    access_log " +
                        w + "/access.log plain;\n    client_body_temp_path " + w + "/body; proxy_temp_path " + w +
                        "/proxy;\n    fastcgi_temp_path " + w + "/fastcgi; uwsgi_temp_path " + w +
                        "/uwsgi; scgi_temp_path " + w + "/scgi;\n");
    return "daemon off;\nmaster_process off;\npid " + w + "/nginx.pid;\nerror_log " + w + "/error.log;\n" + text;
}

std::string caddy_config(int port, const fs::path& root, const TestCertificates& certificates, const fs::path& work) {
    const std::string w = work.string();
    return "{\n    admin off\n    auto_https off\n    storage file_system " + w + "/data\n}\n" +
           "https://localhost:" + std::to_string(port) + ", https://127.0.0.1:" + std::to_string(port) + " {\n" +
           "    bind 127.0.0.1\n"
           "    tls " +
           certificates.cert_file.string() + " " + certificates.key_file.string() + "\n" + "    root * " +
           root.string() + "\n" +
           "    encode gzip\n"
           "    header /launchs/* Cache-Control \"no-cache\"\n"
           "    header /launcher/update.json Cache-Control \"no-cache\"\n"
           "    header *.zip Cache-Control \"public, max-age=31536000, immutable\"\n"
           "    file_server\n"
           "    log {\n        output file " +
           w + "/caddy-access.log\n        format json\n    }\n}\n";
}

}  // namespace

// An empty path means the server is not installed at its usual place.
fs::path web_server_program(WebServerKind kind) {
    const fs::path program = kind == WebServerKind::nginx ? "/usr/sbin/nginx" : "/usr/bin/caddy";
    return fs::exists(program) ? program : fs::path();
}

WebServer::WebServer(WebServerKind kind, const fs::path& root, const TestCertificates& certificates,
                     const fs::path& work, WebServerConfig config)
    : work_(work), port_(free_port()) {
    // Only nginx has a printed configuration to adapt, so any other server with the printed choice
    // is refused before anything is written or started.
    if (config == WebServerConfig::printed && kind != WebServerKind::nginx)
        throw std::invalid_argument("only nginx runs the printed configuration here");
    fs::create_directories(work_);
    std::vector<std::string> arguments;
    if (kind == WebServerKind::nginx) {
        std::ofstream(work_ / "nginx.conf")
            << (config == WebServerConfig::printed ? printed_nginx_config(port_, root, certificates, work_)
                                                   : nginx_config(port_, root, certificates, work_));
        // "-p" makes work nginx's prefix, and "-e" sends its startup errors to a file there rather
        // than to the system log path.
        arguments = {
            "nginx", "-p", work_.string(), "-e", (work_ / "error.log").string(), "-c", (work_ / "nginx.conf").string()};
    } else {
        std::ofstream(work_ / "Caddyfile") << caddy_config(port_, root, certificates, work_);
        arguments = {"caddy", "run", "--adapter", "caddyfile", "--config", (work_ / "Caddyfile").string()};
        // Caddy keeps its state under the home folder: the test's own.
        ::setenv("XDG_DATA_HOME", (work_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (work_ / "config").c_str(), 1);
    }
    // argv points into the strings in arguments, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string errors = (work_ / "stderr.log").string();
    // Descriptors 1 and 2 both open stderr.log for appending, so stdout and stderr share one file
    // in order.
    posix_spawn_file_actions_addopen(&files, 1, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, web_server_program(kind).c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) throw std::runtime_error("the web server could not be started");
    pid_ = pid;
    // Waits up to 200 × 50 ms, ten seconds, before the final check throws with the server's logs.
    for (int wait = 0; wait < 200 && !accepts_connections(port_); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!accepts_connections(port_)) throw std::runtime_error("the web server does not listen: " + this->errors());
}

// SIGTERM stops nginx in the foreground and Caddy alike. waitpid reaps the child so no zombie
// outlives the test.
WebServer::~WebServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

// A log that does not exist adds nothing, so the text holds whatever either server managed to
// write.
std::string WebServer::errors() const {
    std::string text;
    for (const char* name : {"stderr.log", "error.log"}) {
        std::ifstream file(work_ / name);
        text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return text;
}

}  // namespace quorvel::test
