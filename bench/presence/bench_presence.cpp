// What a missing Discord costs the launcher, measured with no Discord reachable:
//  - the first idle update, as start-up runs it (creates the client, enables it, records the activity);
//  - one sweep of every endpoint, as the worker runs it once per check, against the check interval.
// Prints figures only; it never fails on them.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/discord_endpoints.hpp"
#include "platform/ipc_socket.hpp"
#include "presence/presence_updates.hpp"
#include "presence/rpc_connection.hpp"
#include "runtime/console.hpp"

using Clock = std::chrono::steady_clock;
using namespace quorvel;

namespace {

double microseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::string figure(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

int main() {
    // An empty folder in place of every base, so only /tmp could hold a real Discord.
    char folder[] = "/tmp/qp-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 1;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) ::setenv(name, folder, 1);

    auto start = Clock::now();
    auto idle = presence::presence_idle();
    double first_update = microseconds_since(start);
    console::out("first idle update without Discord: " + figure(first_update) + " µs (" +
                 (idle ? "success" : "failure: " + idle.error().text) + ")");

    auto endpoints = platform::discord_ipc_endpoints();
    constexpr int sweeps = 200;
    start = Clock::now();
    for (int i = 0; i < sweeps; ++i)
        for (const auto& endpoint : endpoints)
            (void)presence::RpcConnection::open(endpoint, "1000000000000000000", std::chrono::seconds(3));
    double per_sweep = microseconds_since(start) / sweeps;
    console::out("one sweep of " + std::to_string(endpoints.size()) + " missing endpoints: " + figure(per_sweep) +
                 " µs, " + figure(per_sweep / 1e6 * 100.0) + " % of the worker's 1 s check interval");

    std::filesystem::remove_all(folder);
    return 0;
}
