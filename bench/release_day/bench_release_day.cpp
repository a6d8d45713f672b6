// A release day on loopback: N launchers at once against one small site built by `quorvel-site
// build` (one instance, one version whose archive is 5 MB of incompressible bytes, four keys),
// served in turn by Debian's nginx running the configuration `quorvel-site serve --print-config
// nginx` prints and by `quorvel-site serve`, both with the test CA. Each launcher fetches a key's
// profile and then the archive it names, through the launcher core's own client. Prints per server
// and N the requests and megabytes a second, the 50th and 99th percentile of the time to the first
// byte of the profile and of the archive, the total time, the failures, the connection attempts a
// full accept queue turned away, the server's processor time, and the most threads, descriptors
// and memory it held; it never fails on them.
//
//   bench_release_day [N ...] [--workers W] [--runs R] [--cap SECONDS]   (default: 50 200 1000, 200, 3, 300)
//
// W launchers are in flight at once, a worker thread each: all of them for N <= W, and for a larger
// N a new one starts as soon as one ends. 200 by default: every launcher does its own TLS on the
// same cores as the server, so past a few hundred the launchers' handshakes set the pace rather
// than the server; 200 is 25 times the preview server's request threads on 2 cores (8), and
// within the 512 connections an nginx worker takes. The servers take turns going first from one
// run to the next; each N runs R times and the table shows the run with the median total time (a
// run of 50 lasts about a second and varies; one of 1,000 lasts long enough to settle).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/http_client.hpp"
#include "launcher_crowd.hpp"
#include "runtime/console.hpp"
#include "site_servers.hpp"
#include "support/https_server.hpp"
#include "support/trusted_client.hpp"
#include "web_server.hpp"

namespace fs = std::filesystem;
using namespace quorvel;

namespace {

void line(const std::string& text) { console::out(text); }

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes no compressor shrinks, the same on every run (xorshift64), as a modpack's jars are.
std::string noise(std::size_t size) {
    std::string out(size, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (std::size_t i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) out[i + b] = static_cast<char>(state >> (8 * b));
    }
    return out;
}

const std::vector<std::string> keys = {"release", "release-eu", "release-na", "release-la"};

// The site folder a maker would write: one instance, one version, a few keys on it.
void write_site(const fs::path& site) {
    const fs::path version = site / "versions" / "1.0";
    fs::create_directories(version / "minecraft" / "mods");
    std::ofstream(version / "mc.exe") << "#!/bin/sh\nexit 0\n";
    fs::permissions(version / "mc.exe", fs::perms::owner_all, fs::perm_options::add);
    std::ofstream(version / "minecraft" / "options.txt") << "lang:es_es\n";
    std::ofstream(version / "minecraft" / "mods" / "release.jar", std::ios::binary) << noise(5'000'000);
    nlohmann::json instance = {{"instance", "Release"},
                               {"color", "#1fb978"},
                               {"presence", "Release"},
                               {"background", "https://media.example.org/release.mp4"},
                               {"large_image", "big"},
                               {"small_image", "small"},
                               {"versions", {{{"version", "1.0"}, {"folder", "versions/1.0"}}}},
                               {"keys", nlohmann::json::array()}};
    for (const auto& key : keys) instance["keys"].push_back({{"key", key}});
    std::ofstream(site / "site.json") << nlohmann::json{{"content_host", "localhost"}, {"instances", {instance}}}.dump(
        2);
}

// `quorvel-site build SITE OUT` for a server on `port`: the profiles name the archives there.
bool build_site(const fs::path& site, const fs::path& out, int port, const fs::path& log) {
    const int status = bench::run_program({QUORVEL_SITE_PROGRAM, "build", site.string(), out.string(), "--content-host",
                                           "localhost:" + std::to_string(port)},
                                          log);
    if (status != 0) line("quorvel-site build failed: " + read_text(log));
    return status == 0;
}

// The preview server keeps its certificates in a folder; it gets the test CA's, so both servers
// show the launcher the same certificate.
fs::path test_ca_folder(const fs::path& folder) {
    const auto& certificates = test::test_certificates();
    fs::create_directories(folder);
    fs::copy_file(certificates.ca_file, folder / "ca.pem", fs::copy_options::overwrite_existing);
    fs::copy_file(certificates.cert_file, folder / "server.pem", fs::copy_options::overwrite_existing);
    fs::copy_file(certificates.key_file, folder / "server.key", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "trust.pem") << read_text(certificates.ca_file) << read_text(certificates.cert_file);
    return folder;
}

struct Served {
    std::string name;
    int port = 0;
    int pid = 0;
};

struct Row {
    std::string server;
    int launchers = 0;
    double seconds = 0;
    double requests_per_second = 0;
    double megabytes_per_second = 0;
    double profile_p50 = 0, profile_p99 = 0, archive_p50 = 0, archive_p99 = 0;
    int failures = 0;
    std::string first_failure;
    bench::ProcessPeak peak;
    bool server_alive = true;
    int descriptors_left = 0;   // more than before the run, once its launchers are gone
    double server_seconds = 0;  // processor time the server used for the run
    long refused_connects = 0;  // connection attempts turned away by a full accept queue
    std::string load;
};

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

Row measure(const Served& served, int launchers, int workers, std::chrono::seconds cap, std::uint64_t archive_bytes) {
    Row row{.server = served.name, .launchers = launchers, .load = load_average()};
    const int descriptors_before = bench::open_descriptors(served.pid);
    const double server_seconds_before = bench::processor_seconds(served.pid);
    const long refused_before = bench::refused_for_a_full_queue();
    bench::ProcessWatch watch(served.pid);
    const auto figures = bench::run_crowd({.content_host = "localhost:" + std::to_string(served.port),
                                           .keys = keys,
                                           .launchers = launchers,
                                           .workers = workers,
                                           .archive_bytes = archive_bytes,
                                           .cap = cap});
    row.peak = watch.stop();
    row.server_seconds = bench::processor_seconds(served.pid) - server_seconds_before;
    row.refused_connects = bench::refused_for_a_full_queue() - refused_before;
    row.server_alive = bench::open_descriptors(served.pid) > 0;  // a dead process has none
    // Every launcher has closed its connections; a server that keeps more descriptors than it had
    // before leaks them (it is given a few seconds to see the closes).
    int descriptors_after = bench::open_descriptors(served.pid);
    for (int wait = 0; wait < 50 && descriptors_after > descriptors_before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        descriptors_after = bench::open_descriptors(served.pid);
    }
    row.descriptors_left = std::max(0, descriptors_after - descriptors_before);
    row.seconds = figures.seconds;
    std::vector<double> profile_times, archive_times;
    std::uint64_t bytes = 0;
    int requests = 0;
    for (const auto& launcher : figures.launchers) {
        if (launcher.profile_first_byte >= 0) profile_times.push_back(launcher.profile_first_byte * 1000);
        if (launcher.archive_first_byte >= 0) archive_times.push_back(launcher.archive_first_byte * 1000);
        bytes += launcher.bytes;
        requests += launcher.whole_requests;
        if (launcher.failure.empty()) continue;
        if (row.failures++ == 0) row.first_failure = launcher.failure;
    }
    row.requests_per_second = requests / figures.seconds;
    row.megabytes_per_second = static_cast<double>(bytes) / 1e6 / figures.seconds;
    row.profile_p50 = bench::percentile(profile_times, 0.50);
    row.profile_p99 = bench::percentile(profile_times, 0.99);
    row.archive_p50 = bench::percentile(archive_times, 0.50);
    row.archive_p99 = bench::percentile(archive_times, 0.99);
    return row;
}

std::string table_row(const Row& row) {
    std::string failures = std::to_string(row.failures);
    if (!row.server_alive) failures += ", the server died";
    if (row.descriptors_left > 0) failures += ", " + std::to_string(row.descriptors_left) + " descriptors left open";
    return "| " + row.server + " | " + std::to_string(row.launchers) + " | " + fixed(row.seconds, 1) + " s | " +
           fixed(row.requests_per_second, 1) + " | " + fixed(row.megabytes_per_second, 0) + " | " +
           fixed(row.profile_p50, 0) + " / " + fixed(row.profile_p99, 0) + " ms | " + fixed(row.archive_p50, 0) +
           " / " + fixed(row.archive_p99, 0) + " ms | " + failures + " | " + std::to_string(row.refused_connects) +
           " | " + fixed(row.server_seconds, 1) + " s | " + std::to_string(row.peak.threads) + " / " +
           std::to_string(row.peak.descriptors) + " / " + fixed(row.peak.resident_kib / 1024.0, 0) + " MiB |";
}

// The runs of one server and N as one row: the figures of the run with the median total time,
// the failures of them all, and the most any run left open.
Row summary(std::vector<Row> same) {
    std::sort(same.begin(), same.end(), [](const Row& a, const Row& b) { return a.seconds < b.seconds; });
    Row row = same[same.size() / 2];
    row.failures = 0;
    row.first_failure.clear();
    for (const auto& run : same) {
        row.failures += run.failures;
        if (row.first_failure.empty()) row.first_failure = run.first_failure;
        row.server_alive = row.server_alive && run.server_alive;
        row.descriptors_left = std::max(row.descriptors_left, run.descriptors_left);
        row.peak.threads = std::max(row.peak.threads, run.peak.threads);
        row.peak.descriptors = std::max(row.peak.descriptors, run.peak.descriptors);
        row.peak.resident_kib = std::max(row.peak.resident_kib, run.peak.resident_kib);
    }
    return row;
}

std::string machine() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string text, model;
    while (std::getline(cpuinfo, text))
        if (text.rfind("model name", 0) == 0) {
            model = text.substr(text.find(':') + 2);
            break;
        }
    return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores";
}

int run(int argc, char** argv) {
    std::vector<int> crowds;
    int workers = 200;
    int runs = 3;
    std::chrono::seconds cap{300};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--workers" && i + 1 < argc)
            workers = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--cap" && i + 1 < argc)
            cap = std::chrono::seconds(std::max(1, std::atoi(argv[++i])));
        else if (std::atoi(arg.c_str()) > 0)
            crowds.push_back(std::atoi(arg.c_str()));
        else {
            line("usage: bench_release_day [N ...] [--workers W] [--runs R] [--cap SECONDS]");
            return 2;
        }
    }
    if (crowds.empty()) crowds = {50, 200, 1000};

    const fs::path work =
        fs::temp_directory_path() / ("quorvel-bench-release-day-" + std::to_string(std::random_device{}()));
    fs::create_directories(work);
    http::ClientOptions options;  // a launcher's own limits, trusting the test CA besides the store
    options.extra_ca_file = test::test_certificates().ca_file.string();
    test::use_client_options(std::move(options));
    write_site(work / "site");

    std::vector<Served> servers;
    std::optional<test::WebServer> nginx;
    if (test::web_server_program(test::WebServerKind::nginx).empty()) {
        line("no nginx on this machine (scripts/setup installs nginx-light): quorvel-site serve alone");
    } else {
        fs::create_directories(work / "out-nginx");
        nginx.emplace(test::WebServerKind::nginx, work / "out-nginx", test::test_certificates(), work / "nginx",
                      test::WebServerConfig::printed);
        if (!build_site(work / "site", work / "out-nginx", nginx->port(), work / "build-nginx.log")) return 1;
        servers.push_back({"nginx", nginx->port(), nginx->pid()});
    }
    fs::create_directories(work / "out-serve");
    auto serve = bench::SiteToolServer::start(QUORVEL_SITE_PROGRAM, work / "out-serve", test_ca_folder(work / "ca"),
                                              work / "serve");
    if (!serve) {
        line(serve.error().text);
        return 1;
    }
    if (!build_site(work / "site", work / "out-serve", (*serve)->port(), work / "build-serve.log")) return 1;
    servers.push_back({"quorvel-site serve", (*serve)->port(), (*serve)->pid()});

    const fs::path archive = work / "out-serve" / "packs" / "Release" / "1.0" / "primermod.zip";
    const std::uint64_t archive_bytes = fs::file_size(archive);
    line("site: one version, archive " + fixed(static_cast<double>(archive_bytes) / 1e6, 2) + " MB, " +
         std::to_string(keys.size()) + " keys; " + std::to_string(workers) + " launchers in flight at most, " +
         std::to_string(runs) + " runs of each, " + std::to_string(cap.count()) + " s cap a run");

    std::vector<Row> rows;
    bool server_died = false;
    for (std::size_t k = 0; k < crowds.size() && !server_died; ++k) {
        for (int run = 0; run < runs && !server_died; ++run) {
            std::vector<Served> order = servers;
            if ((k + static_cast<std::size_t>(run)) % 2 == 1) std::reverse(order.begin(), order.end());
            for (const auto& served : order) {
                if (server_died) break;
                const Row row = measure(served, crowds[k], workers, cap, archive_bytes);
                line(table_row(row) + " load " + row.load +
                     (row.first_failure.empty() ? "" : "; first failure: " + row.first_failure));
                rows.push_back(row);
                server_died = !row.server_alive;
            }
        }
    }

    line("");
    line("Machine: " + machine() + ", shared with other builds; the launchers and the servers on the same cores.");
    line("| Server | N | Total (median of " + std::to_string(runs) +
         " runs) | Requests/s | MB/s | Profile first byte p50 / p99 | Archive first byte p50 / p99 | "
         "Failures (all runs) | Connects refused, queue full | Server CPU | Server threads / descriptors / memory "
         "(peak) |");
    line("|---|---|---|---|---|---|---|---|---|---|---|");
    for (const int launchers : crowds)
        for (const auto& served : servers) {
            std::vector<Row> same;
            for (const auto& row : rows)
                if (row.launchers == launchers && row.server == served.name) same.push_back(row);
            if (same.empty()) continue;
            line(table_row(summary(same)));
        }
    for (const auto& row : rows)
        if (!row.first_failure.empty())
            line(row.server + ", N = " + std::to_string(row.launchers) + ": first failure: " + row.first_failure);
    serve->reset();
    nginx.reset();
    fs::remove_all(work);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A server that does not start, or a folder that cannot be written, ends the run with its reason.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_release_day: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "bench_release_day: stopped by an unknown failure\n");
    }
    return 1;
}
