#include "peer/routes.hpp"

#include <algorithm>
#include <thread>

namespace quorvel::test {

void serve_client_test_routes(HttpsServer& server) {
    const std::string port = std::to_string(server.port());
    server.route("/a.json", {200, "{\"x\":1}", "application/json; charset=utf-8"});
    server.route("/short", {.status = 200, .body = "abc", .announced_length = 10});
    server.route("/hung", {.status = 200, .body = "late", .before_answer = [] {
                               std::this_thread::sleep_for(std::chrono::seconds(4));
                           }});
    server.route("/stalled", {.body = "", .content_type = "application/zip", .announced_length = 100, .stall = true});
    for (const char* size : {"1000", "1001"}) {
        const std::string body(static_cast<std::size_t>(std::stoi(size)), 'x');
        server.route(std::string("/") + size, {.body = body});
        server.route(std::string("/chunked-") + size, {.body = body, .chunked = true});
    }
    server.route_generated("/big", 4 * 1024 * 1024 + 1, "text/plain",
                           [](std::uint64_t, std::size_t size, char* out) { std::fill_n(out, size, 'x'); });
    server.route("/slow", {.body = std::string(100, 'x'), .pace = std::chrono::milliseconds(200)});
    server.route("/moved-relative", {.status = 302, .body = "", .headers = {"Location: a.json"}});
    server.route("/moved-absolute",
                 {.status = 301, .body = "", .headers = {"Location: https://localhost:" + port + "/moved-relative"}});
    server.route("/ranged", {.body = "0123456789",
                             .content_type = "application/zip",
                             .headers = {"ETag: \"v1\"", "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT"},
                             .ranges = true});
    server.route("/moved-to-ranged", {.status = 302, .body = "", .headers = {"Location: ranged"}});
    server.route("/moved-to-http", {.status = 301, .headers = {"Location: http://localhost:" + port + "/a.json"}});
}

}  // namespace quorvel::test
