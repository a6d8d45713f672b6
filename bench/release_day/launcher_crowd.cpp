/*
 * Runs a crowd of simulated launchers against the content host and collects per-launcher timings,
 * byte counts and failures. `run_crowd` starts a clamped number of worker threads, and they claim
 * launcher indexes from a shared atomic counter. Each launcher fetches its key's profile, reads
 * it, then streams the archive it names while only counting bytes. Every stage checks the same
 * time cap, so late launchers record a failure instead of starting. `percentile` summarises the
 * collected times afterwards by nearest rank.
 */
#include "launcher_crowd.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "http/http_client.hpp"
#include "http/http_text.hpp"
#include "profile/read_profile.hpp"
#include "server_contract/profile_path.hpp"
#include "server_contract/version_files.hpp"

namespace quorvel::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds as a fraction, so sub-second first-byte times stay visible.
double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The bound `http::get` puts on a profile's body; the profile goes through the same transfer as
// `get` makes, streamed here only so that its first byte can be timed.
constexpr std::size_t profile_limit = std::size_t{4} * 1024 * 1024;

struct Fetched {
    long status = 0;
    std::string content_type;
    std::string body;  // kept only when `keep_body`
    std::uint64_t bytes = 0;
    std::string failure;  // "" when the whole body came with a 2xx status
};

// One GET through the launcher core's client; the first byte's time goes into `first_byte`.
Fetched fetch(const std::string& url, bool keep_body, Clock::time_point cap_at, double& first_byte) {
    Fetched fetched;
    const auto start = Clock::now();
    http::StreamHandlers handlers{
        .on_response =
            [&](long status, std::optional<std::uint64_t>) {
                first_byte = seconds_between(start, Clock::now());
                fetched.status = status;
                // Only a 2xx status counts here; the outcome's status is checked again after the
                // transfer to fill in `failure`.
                return status >= 200 && status <= 299;
            },
        .on_data = [&](std::span<const char> piece) -> Result<> {
            // Checked on every piece, so a transfer still running at the cap stops at its next
            // piece instead of finishing.
            if (Clock::now() > cap_at) return fail("cut at the run's time cap");
            fetched.bytes += piece.size();
            if (keep_body) {
                // A profile of exactly 4 MiB is accepted; one byte more fails the transfer.
                if (fetched.body.size() + piece.size() > profile_limit) return fail("the profile is too large");
                fetched.body.append(piece.data(), piece.size());
            }
            return {};
        },
    };
    auto outcome = http::get_streaming(url, handlers);
    // Failures are picked in order: a transport error first, then a non-2xx status such as "status
    // 404", then an error raised while the body was read.
    if (!outcome) {
        fetched.failure = outcome.error().text;
    } else {
        fetched.content_type = outcome->content_type;
        if (outcome->status < 200 || outcome->status > 299)
            fetched.failure = "status " + std::to_string(outcome->status);
        else if (outcome->body_error)
            fetched.failure = outcome->body_error->text;
    }
    return fetched;
}

LauncherResult run_launcher(const CrowdPlan& plan, const std::string& key, Clock::time_point cap_at) {
    LauncherResult result;
    const std::string profile_url = "https://" + plan.content_host + "/" + server_contract::profile_path(key);
    Fetched profile = fetch(profile_url, true, cap_at, result.profile_first_byte);
    result.bytes += profile.bytes;
    if (!profile.failure.empty()) {
        result.failure = "profile: " + profile.failure;
        return result;
    }
    // Counted only once the profile body arrived whole with a 2xx status.
    ++result.whole_requests;
    auto read = profile::read_profile(http::decode_text(profile.body, profile.content_type));
    if (!read) {
        result.failure = "profile: " + read.error().text;
        return result;
    }
    // The profile may have finished right at the cap, so the archive is not requested once the cap
    // has passed.
    if (Clock::now() > cap_at) {
        result.failure = "archive: not asked for before the run's time cap";
        return result;
    }
    Fetched archive =
        fetch(server_contract::first_install_archive(read->modpack.web), false, cap_at, result.archive_first_byte);
    result.bytes += archive.bytes;
    // A 2xx archive that ends early still fails, for example "1000 of 4096 bytes" when the plan
    // expects 4096.
    if (archive.failure.empty() && archive.bytes != plan.archive_bytes)
        archive.failure = std::to_string(archive.bytes) + " of " + std::to_string(plan.archive_bytes) + " bytes";
    if (!archive.failure.empty()) {
        result.failure = "archive: " + archive.failure;
        return result;
    }
    ++result.whole_requests;
    return result;
}

}  // namespace

CrowdFigures run_crowd(const CrowdPlan& plan) {
    CrowdFigures figures;
    // Sized before any thread starts, so every index a worker claims already has its slot. Each
    // slot is written by one worker only, so no lock is needed.
    figures.launchers.resize(static_cast<std::size_t>(plan.launchers));
    std::atomic<int> next{0};
    const auto start = Clock::now();
    const auto cap_at = start + plan.cap;
    const auto work = [&] {
        // `next++` is an atomic fetch-and-add, so each index goes to exactly one worker. A worker
        // stops once it draws an index at or past `plan.launchers`.
        for (int i = next++; i < plan.launchers; i = next++) {
            auto& slot = figures.launchers[static_cast<std::size_t>(i)];
            if (Clock::now() > cap_at) {
                slot.failure = "not started before the run's time cap";
                continue;
            }
            // Keys are reused in turn: with 5 launchers and 2 keys, launchers 0 to 4 ask for keys
            // 0, 1, 0, 1, 0.
            slot = run_launcher(plan, plan.keys[static_cast<std::size_t>(i) % plan.keys.size()], cap_at);
        }
    };
    std::vector<std::jthread> workers;
    // With 0 workers planned, one still runs; with 50 workers and 8 launchers, only 8 start; with
    // no launchers, the upper bound stays 1.
    const int count = std::clamp(plan.workers, 1, std::max(1, plan.launchers));
    workers.reserve(static_cast<std::size_t>(count));
    for (int w = 0; w < count; ++w) workers.emplace_back(work);
    // `jthread` joins in its destructor, so every slot is final before the elapsed time is taken.
    workers.clear();  // joins them
    figures.seconds = seconds_between(start, Clock::now());
    return figures;
}

// `values` is taken by value, so the sort leaves the caller's vector unchanged.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With 10 values and fraction 0.95, the rank is ceil(9.5) = 10, giving the largest value. A
    // fraction of 0 gives rank 0, which the clamp raises to 1, giving the smallest.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace quorvel::bench
