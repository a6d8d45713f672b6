/*
 * Checks the published site from the outside. For each profile JSON in OUT's launchs folder it
 * fetches the same path from the public base address, reads the profile's modpack web address, and
 * asks that address's path for every file the server contract lists for a version. The ask lambda
 * counts answers and keeps a line for each request that failed, so one run reports every problem
 * at once. Success gives the number of answered requests.
 */
#include "public_check.hpp"

#include <httplib.h>

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "server_contract/version_files.hpp"
#include "site_contents.hpp"

namespace quorvel::site {

namespace fs = std::filesystem;

Result<std::size_t> check_published(const fs::path& out, const std::string& base) {
    httplib::Client client(base);
    client.set_follow_location(true);
    std::vector<std::string> failures;
    std::size_t answered = 0;
    auto ask = [&](const std::string& path, const httplib::Headers& headers) -> std::optional<std::string> {
        auto response = client.Get(path, headers);
        // 206 is accepted because version files are asked for with a one-byte Range; a server that
        // ignores Range answers 200 with the whole body.
        if (!response || (response->status != 200 && response->status != 206)) {
            failures.push_back(
                path + ": " +
                (response ? "HTTP " + std::to_string(response->status) : httplib::to_string(response.error())));
            return std::nullopt;
        }
        ++answered;
        return response->body;
    };
    std::error_code error;
    // Each path is asked once, so profiles sharing a version folder cost one request per file.
    std::set<std::string> asked;
    for (const auto& entry : fs::directory_iterator(out / "launchs", error)) {
        if (entry.path().extension() != ".json") continue;
        auto profile = ask("/launchs/" + entry.path().filename().string(), {});
        if (!profile) continue;
        // With exceptions off, bad JSON gives a discarded value that is_object rejects, so a
        // malformed profile is reported below like one without a web address.
        auto document = nlohmann::json::parse(*profile, nullptr, false);
        const std::string web =
            document.is_object() && document.contains("modpack") ? document["modpack"].value("web", "") : "";
        const auto host_end = web.starts_with("https://") ? web.find('/', 8) : std::string::npos;
        if (host_end == std::string::npos) {
            failures.push_back("/launchs/" + entry.path().filename().string() + ": not a profile with a web address");
            continue;
        }
        const std::string folder = web.substr(host_end);
        for (std::string_view name : server_contract::version_files)
            if (const std::string path = folder + std::string(name); asked.insert(path).second)
                ask(path, {{"Range", "bytes=0-0"}});
    }
    // A launchs folder that cannot be listed fails the whole check, even when some requests were
    // made.
    if (error) return fail("cannot read " + (out / "launchs").string() + ": " + error.message());
    if (failures.empty()) return answered;
    std::string text = base + " does not serve what players ask for:";
    for (const auto& failure : failures) text += "\n  " + failure;
    return fail(text);
}

}  // namespace quorvel::site
