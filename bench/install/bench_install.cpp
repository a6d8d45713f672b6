// First install through `play` against `curl -o` plus `unzip -q` of the same archive, served on
// loopback HTTPS, in alternating order (the launcher first in odd runs, the baseline first in even
// ones), and the time a `play` takes to finish a download cut at 50 % by an earlier one. Then both
// again through a relay that lets the server's bytes through at a player's speed: there what counts
// is the wait after the last byte arrived, until the game starts (for curl+unzip: curl's end and
// the whole unzip). Prints the medians; it never fails on them.
//
//   bench_install [size in MB ...] [--runs N] [--throttle MB/s]   (default: 50 200, 3 runs, 25 MB/s)
//
// Each launcher run is a child process of its own (this program with --play), so that its peak
// resident memory is its own and not the server's or an earlier run's.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.hpp"
#include "installer/download_archive.hpp"
#include "installer/play_command.hpp"
#include "profile/current_profile.hpp"
#include "runtime/command_table.hpp"
#include "runtime/console.hpp"
#include "support/console_capture.hpp"
#include "support/https_server.hpp"
#include "support/trusted_client.hpp"
#include "support/zip_builder.hpp"
#include "throttled_proxy.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void line(const std::string& text) { quorvel::console::out(text); }

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Peak resident memory of this process in KiB ("VmHWM" in /proc/self/status).
long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return -1;
}

// Starts the peak over from the current resident size, so the figure covers `play` alone.
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The child: one `play` on APPDATA; prints "<seconds> <peak KiB> <baseline KiB> <started> <ok>",
// `started` the steady clock's count when the game was started (the clock is the system's, the
// same in every process). With `retries` 0 a broken download is not asked for again (the part
// stays for the next `play`).
int run_play(const std::string& app_data, const std::string& web, const std::string& ca_file, int retries) {
    setenv("APPDATA", app_data.c_str(), 1);
    quorvel::installer::set_download_retries({.retries = retries});
    quorvel::http::ClientOptions options;
    options.extra_ca_file = ca_file;
    quorvel::test::use_client_options(std::move(options));
    quorvel::profile::current_profile().instance.set("Bench Pack");
    quorvel::profile::current_profile().web.set(web);
    quorvel::profile::current_profile().version.set("1.0");
    quorvel::CommandTable table;
    quorvel::installer::register_play_command(table);

    std::string verdict;
    const long baseline = peak_resident_kib();
    // The run's own lines are not the benchmark's output.
    std::optional<quorvel::test::ConsoleCapture> capture(std::in_place);
    reset_peak_resident();
    const auto start = Clock::now();
    auto result = (*table.find("play"))(nlohmann::json::object());
    verdict = result ? "ok" : "failed:" + result.error().text;
    const double elapsed = seconds_since(start);
    const auto started = capture->first_time_of("La aplicación se ha iniciado.").value_or(Clock::time_point{});
    capture.reset();
    line(fixed(elapsed, 3) + " " + std::to_string(peak_resident_kib()) + " " + std::to_string(baseline) + " " +
         std::to_string(started.time_since_epoch().count()) + " " + verdict);
    return 0;
}

// Text lines and incompressible bytes, as a modpack mixes configs with already-compressed jars.
class ContentMaker {
public:
    std::string text(std::size_t size) {
        std::string out;
        out.reserve(size + 64);
        while (out.size() < size)
            out += "option." + std::to_string(next() % 100000) + "=" + std::to_string(next()) + "\n";
        out.resize(size);
        return out;
    }
    std::string noise(std::size_t size) {
        std::string out(size, '\0');
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint64_t v = next();
            for (std::size_t b = 0; b < 8 && i + b < size; ++b) out[i + b] = static_cast<char>(v >> (8 * b));
        }
        return out;
    }

private:
    std::uint64_t next() {  // xorshift64: fast and the same on every run
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

struct BuiltArchive {
    std::uint64_t bytes = 0;
    std::uint64_t unpacked = 0;
    int files = 0;
};

// About `megabytes` MB of archive, about 100 KB per file: many small configs, some mid-sized
// files, a few big ones; half of the bytes incompressible. Holds one file in memory at a time.
BuiltArchive build_archive(const fs::path& path, std::uint64_t megabytes) {
    using quorvel::test::ZipMethod;
    ContentMaker make;
    quorvel::test::ZipWriter zip(path);
    zip.add({.name = "mc.exe", .data = "#!/bin/sh\nexit 0\n", .unix_mode = 0100755});
    zip.add({.name = "minecraft/versioncl.txt", .data = "1.0"});
    BuiltArchive built{.files = 2};
    const std::uint64_t target = megabytes * 1000 * 1000;
    std::uint64_t approx_compressed = 0;
    for (int i = 0; approx_compressed < target; ++i) {
        const int kind = i % 20;
        std::string name;
        std::string data;
        if (kind < 14) {  // small config text
            name = "minecraft/config/mod" + std::to_string(i % 97) + "/settings" + std::to_string(i) + ".cfg";
            data = make.text(2000 + static_cast<std::size_t>(i * 7919 % 30000));
            approx_compressed += data.size() / 3;
        } else if (kind < 19) {  // mid-sized jars
            name = "minecraft/mods/mod" + std::to_string(i) + ".jar";
            data = make.noise(100'000 + static_cast<std::size_t>(i * 104729 % 250'000));
            approx_compressed += data.size();
        } else {  // a few big resource packs, half text
            name = "minecraft/resourcepacks/pack" + std::to_string(i) + ".zip";
            data = make.noise(500'000) + make.text(500'000);
            approx_compressed += 500'000 + 165'000;
        }
        built.unpacked += data.size();
        zip.add({.name = name, .data = data, .method = ZipMethod::deflate});
        ++built.files;
    }
    zip.finish();
    built.bytes = fs::file_size(path);
    return built;
}

// Writes out what earlier runs left dirty, so that no run pays for the one before it: the launcher
// makes its files durable before its marker, and that flush would otherwise wait for the baseline's.
void settle_disk() { ::sync(); }

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures {
    std::vector<double> seconds;
    long peak_kib = 0;
};

// A shell command line: every argument single-quoted (none of ours holds a quote).
std::string command_line(std::initializer_list<std::string> arguments, std::string_view redirect = "") {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += '\'';
        line += argument;
        line += '\'';
    }
    line += redirect;
    return line;
}

// Runs `command` with the shell and gives its standard output.
std::string run_and_read(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// One child `play`: its seconds and peak, or nothing when it did not install.
struct PlayRun {
    double seconds = 0;
    long peak = 0;
    long before = 0;
    Clock::time_point started{};
    std::string verdict;
};
PlayRun play_in_child(const fs::path& self, const fs::path& app_data, const std::string& web, const std::string& ca,
                      int retries) {
    const std::string reply = run_and_read(
        command_line({self.string(), "--play", app_data.string(), web, ca, std::to_string(retries)}, " 2>/dev/null"));
    PlayRun run;
    char verdict[256] = {};
    long long started = 0;
    if (std::sscanf(reply.c_str(), "%lf %ld %ld %lld %255[^\n]", &run.seconds, &run.peak, &run.before, &started,
                    verdict) != 5) {
        run.verdict = "no answer: " + reply;
    } else {
        run.verdict = verdict;
        run.started = Clock::time_point(Clock::duration(started));
    }
    return run;
}

void bench_size(const fs::path& self, const fs::path& work, std::uint64_t megabytes, int runs, double throttle_mb) {
    const fs::path archive = work / ("archive-" + std::to_string(megabytes) + ".zip");
    const auto build_start = Clock::now();
    const BuiltArchive built = build_archive(archive, megabytes);
    line("archive: " + std::to_string(built.files) + " files, " + fixed(built.bytes / 1e6, 1) + " MB (" +
         fixed(built.unpacked / 1e6, 1) + " MB unpacked), built in " + fixed(seconds_since(build_start), 1) + " s");

    quorvel::test::HttpsServer server;
    std::mutex reading;
    std::ifstream source(archive, std::ios::binary);
    server.route_generated("/packs/primermod.zip", built.bytes, "application/zip",
                           [&](std::uint64_t offset, std::size_t size, char* out) {
                               std::lock_guard lock(reading);
                               source.seekg(static_cast<std::streamoff>(offset));
                               source.read(out, static_cast<std::streamsize>(size));
                           });
    const std::string url = server.base_url() + "/packs/primermod.zip";
    const std::string ca = quorvel::test::test_certificates().ca_file.string();

    // The same archive by range, for the resume: the first `play` is cut at half of it.
    const std::string whole = [&] {
        std::ifstream file(archive, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    const quorvel::test::Route ranged{
        .body = whole, .content_type = "application/zip", .headers = {"ETag: \"bench-1\""}, .ranges = true};

    Figures launcher;
    Figures baseline;
    std::vector<double> resumes;
    const fs::path app_data = work / "appdata";
    const auto launcher_run = [&](int run) {
        settle_disk();
        fs::remove_all(app_data);
        fs::create_directories(app_data);
        const auto played = play_in_child(self, app_data, server.base_url() + "/packs/", ca, 3);
        fs::remove_all(app_data);
        if (played.verdict != "ok") {
            line("launcher run " + std::to_string(run) + " did not install: " + played.verdict);
            return false;
        }
        launcher.seconds.push_back(played.seconds);
        launcher.peak_kib = std::max(launcher.peak_kib, played.peak);
        line("run " + std::to_string(run) + ": launcher " + fixed(played.seconds, 2) + " s, peak " +
             fixed(played.peak / 1024.0, 1) + " MiB (process before play " + fixed(played.before / 1024.0, 1) +
             " MiB)");
        return true;
    };
    const auto baseline_run = [&](int run) {
        settle_disk();
        const fs::path out = work / "baseline";
        fs::remove_all(out);
        fs::create_directories(out);
        const auto start = Clock::now();
        const int curl =
            std::system(command_line({"curl", "-s", "--cacert", ca, "-o", (out / "act.zip").string(), url}).c_str());
        const double curl_seconds = seconds_since(start);
        const auto unzip_start = Clock::now();
        const int unzip = std::system(
            command_line({"unzip", "-q", "-o", (out / "act.zip").string(), "-d", (out / "files").string()}).c_str());
        const double unzip_seconds = seconds_since(unzip_start);
        fs::remove_all(out);
        if (curl != 0 || unzip != 0) {
            line("baseline run " + std::to_string(run) + " failed (curl " + std::to_string(curl) + ", unzip " +
                 std::to_string(unzip) + ")");
            return;
        }
        baseline.seconds.push_back(curl_seconds + unzip_seconds);
        line("run " + std::to_string(run) + ": curl " + fixed(curl_seconds, 2) + " s + unzip " +
             fixed(unzip_seconds, 2) + " s");
    };
    const auto resume_run = [&](int run) {
        settle_disk();
        fs::remove_all(app_data);
        fs::create_directories(app_data);
        quorvel::test::Route cut = ranged;
        cut.cuts = {whole.size() / 2};
        server.route("/resume/primermod.zip", cut);
        const auto broken = play_in_child(self, app_data, server.base_url() + "/resume/", ca, 0);
        server.route("/resume/primermod.zip", ranged);
        const auto resumed = play_in_child(self, app_data, server.base_url() + "/resume/", ca, 0);
        fs::remove_all(app_data);
        if (broken.verdict == "ok" || resumed.verdict != "ok") {
            line("resume run " + std::to_string(run) + " did not cut and take up: " + broken.verdict + " / " +
                 resumed.verdict);
            return;
        }
        resumes.push_back(resumed.seconds);
        line("run " + std::to_string(run) + ": install after a cut at 50 % " + fixed(resumed.seconds, 2) + " s");
    };
    for (int run = 1; run <= runs; ++run) {
        if (run % 2 == 1) {
            if (launcher_run(run)) baseline_run(run);
        } else {
            baseline_run(run);
            launcher_run(run);
        }
        resume_run(run);
    }

    // Through the relay: what a player waits for once the archive is all in.
    quorvel::bench::ThrottledProxy proxy(server.port(), static_cast<std::uint64_t>(throttle_mb * 1e6));
    const std::string slow_base = "https://localhost:" + std::to_string(proxy.port());
    std::vector<double> launcher_after;
    std::vector<double> baseline_after;
    std::vector<double> launcher_slow;
    std::vector<double> baseline_slow;
    const auto seconds_between = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    const auto slow_launcher_run = [&](int run) {
        settle_disk();
        fs::remove_all(app_data);
        fs::create_directories(app_data);
        const auto played = play_in_child(self, app_data, slow_base + "/packs/", ca, 3);
        fs::remove_all(app_data);
        if (played.verdict != "ok") {
            line("throttled launcher run " + std::to_string(run) + " did not install: " + played.verdict);
            return;
        }
        const double after = seconds_between(proxy.last_body_byte(), played.started);
        launcher_after.push_back(after);
        launcher_slow.push_back(played.seconds);
        line("run " + std::to_string(run) + " at " + fixed(throttle_mb, 0) + " MB/s: launcher " +
             fixed(played.seconds, 2) + " s, started " + fixed(after, 2) + " s after the last byte, peak " +
             fixed(played.peak / 1024.0, 1) + " MiB");
    };
    const auto slow_baseline_run = [&](int run) {
        settle_disk();
        const fs::path out = work / "baseline";
        fs::remove_all(out);
        fs::create_directories(out);
        const auto start = Clock::now();
        const int curl = std::system(command_line({"curl", "-s", "--cacert", ca, "-o", (out / "act.zip").string(),
                                                   slow_base + "/packs/primermod.zip"})
                                         .c_str());
        const auto curl_end = Clock::now();
        const int unzip = std::system(
            command_line({"unzip", "-q", "-o", (out / "act.zip").string(), "-d", (out / "files").string()}).c_str());
        const auto unzip_end = Clock::now();
        fs::remove_all(out);
        if (curl != 0 || unzip != 0) {
            line("throttled baseline run " + std::to_string(run) + " failed");
            return;
        }
        const double after = seconds_between(proxy.last_body_byte(), unzip_end);
        baseline_after.push_back(after);
        baseline_slow.push_back(seconds_between(start, unzip_end));
        line("run " + std::to_string(run) + " at " + fixed(throttle_mb, 0) + " MB/s: curl " +
             fixed(seconds_between(start, curl_end), 2) + " s + unzip " +
             fixed(seconds_between(curl_end, unzip_end), 2) + " s, done " + fixed(after, 2) + " s after the last byte");
    };
    for (int run = 1; run <= runs; ++run) {
        if (run % 2 == 1) {
            slow_launcher_run(run);
            slow_baseline_run(run);
        } else {
            slow_baseline_run(run);
            slow_launcher_run(run);
        }
    }

    if (launcher.seconds.empty() || baseline.seconds.empty()) return;
    const double launcher_median = median(launcher.seconds);
    const double baseline_median = median(baseline.seconds);
    line("size " + std::to_string(megabytes) + " MB, median of " + std::to_string(runs) + ": launcher " +
         fixed(launcher_median, 2) + " s, curl+unzip " + fixed(baseline_median, 2) + " s, ratio " +
         fixed(launcher_median / baseline_median, 2) + " (goal <= 0.50); launcher peak " +
         fixed(launcher.peak_kib / 1024.0, 1) + " MiB for a " + fixed(built.bytes / 1048576.0, 1) + " MiB archive");
    if (!resumes.empty())
        line("size " + std::to_string(megabytes) + " MB: install after a cut at 50 %, median " +
             fixed(median(resumes), 2) + " s (" + fixed(median(resumes) / launcher_median, 2) + " of a whole install)");
    if (!launcher_after.empty() && !baseline_after.empty())
        line("size " + std::to_string(megabytes) + " MB at " + fixed(throttle_mb, 0) + " MB/s, median of " +
             std::to_string(runs) + ": after the last byte launcher " + fixed(median(launcher_after), 2) +
             " s, curl+unzip " + fixed(median(baseline_after), 2) + " s; whole install launcher " +
             fixed(median(launcher_slow), 2) + " s, curl+unzip " + fixed(median(baseline_slow), 2) + " s");
    fs::remove(archive);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--play") return run_play(argv[2], argv[3], argv[4], std::atoi(argv[5]));

    std::vector<std::uint64_t> sizes;
    int runs = 3;
    double throttle_mb = 25;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--throttle" && i + 1 < argc)
            throttle_mb = std::max(0.1, std::atof(argv[++i]));
        else
            sizes.push_back(std::strtoull(arg.c_str(), nullptr, 10));
    }
    if (sizes.empty()) sizes = {50, 200};

    const fs::path work =
        fs::temp_directory_path() / ("quorvel-bench-install-" + std::to_string(std::random_device{}()));
    fs::create_directories(work);
    // The game's presence goes nowhere: no Discord socket in this folder.
    setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    for (std::uint64_t megabytes : sizes) bench_size(self, work, megabytes, runs, throttle_mb);
    fs::remove_all(work);
    return 0;
}
