/*
 * Produces the check command's report from the same site contents a build reads.
 * read_site_contents validates the folder and fails with its own message. Each instance plan then
 * contributes one line per key and one line per version. The warnings come from site_warnings,
 * followed by fixed_address_warnings. check_site only collects lines in a CheckReport, and
 * check_text joins them for printing: keys, then versions, then warnings.
 */
#include "check_site.hpp"

#include <algorithm>

#include "installer/progress_bar.hpp"
#include "server_contract/profile_path.hpp"
#include "site_contents.hpp"
#include "site_warnings.hpp"

namespace quorvel::site {
namespace {

// Names beyond this many are counted, not listed: a report stays readable for a large update.
constexpr std::size_t listed_names = 10;

// Joins at most listed_names paths with ", " and counts the rest: 12 paths give the first 10, then
// " and 2 more". An empty list gives an empty string.
std::string names(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < listed_names; ++i) text += (i ? ", " : "") + paths[i];
    if (paths.size() > listed_names) text += " and " + std::to_string(paths.size() - listed_names) + " more";
    return text;
}

// The singular is used only for exactly one: 0 gives "0 files" and 1 gives "1 file".
std::string files(std::size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

// Adds up the tree's recorded size of each path. Every path must be a key of version.tree.files,
// since at() throws otherwise.
std::uint64_t bytes_of(const VersionPlan& version, const std::vector<std::string>& paths) {
    std::uint64_t total = 0;
    for (const auto& path : paths) total += version.tree.files.at(path).size;
    return total;
}

// The page asks the content host for these whatever the profile says: the background shown with
// no key loaded, and the target of its "¿Quieres un launcher?" link.
void fixed_address_warnings(const StaticFiles& static_files, std::vector<std::string>& warnings) {
    if (!static_files.contains("backgrounds/bypass.mp4"))
        warnings.emplace_back(
            "the static folder has no backgrounds/bypass.mp4: the page shows it as the background when no key is "
            "loaded");
    // Either the bare name or its index.html is enough for the link's target.
    if (!static_files.contains("QuorvelLauncher") && !static_files.contains("QuorvelLauncher/index.html"))
        warnings.emplace_back(
            "the static folder has no QuorvelLauncher (or QuorvelLauncher/index.html): the page's \"¿Quieres un "
            "launcher?\" link leads to /QuorvelLauncher");
}

}  // namespace

Result<CheckReport> check_site(const std::filesystem::path& site_folder, const std::string& content_host_override) {
    auto contents = read_site_contents(site_folder, content_host_override);
    if (!contents) return std::unexpected(contents.error());
    CheckReport report;
    for (const InstancePlan& plan : contents->plans) {
        const InstanceSource& instance = *plan.source;
        for (const KeySource& key : instance.keys) {
            std::string line = "key \"" + key.key + "\": version " + key.version + ", profile https://" +
                               contents->site.content_host + "/" + server_contract::profile_path(key.key) +
                               ", instance folder \"" + instance_folder(instance, key) + "\"";
            // A shared key on any version other than the instance's last is marked as shared with
            // the versions after it.
            if (key.share_instance && key.version != instance.versions.back().version)
                line += " (shared with newer versions)";
            if (!key.mode) line += ", button off";
            report.keys.push_back(std::move(line));
        }
        for (const VersionPlan& version : plan.versions) {
            std::vector<std::string> all;
            all.reserve(version.tree.files.size());
            // Every file of the tree counts for primermod.zip, so the line shows the whole
            // archive's file count and uncompressed size beside the update's.
            for (const auto& [path, file] : version.tree.files) all.push_back(path);
            std::string line = "instance \"" + instance.instance + "\", version " + version.version + " at " +
                               version.web + ": primermod.zip " + files(all.size()) + ", " +
                               installer::binary_bytes(bytes_of(version, all)) +
                               " before compression; its update adds or changes " + files(version.update_files.size()) +
                               " (" + installer::binary_bytes(bytes_of(version, version.update_files)) + ")";
            if (!version.update_files.empty()) line += ": " + names(version.update_files);
            // Removed files also go through names(), so a long removal is cut to ten names as
            // well.
            line += version.removed.empty()
                        ? "; removes nothing"
                        : "; removes " + files(version.removed.size()) + ": " + names(version.removed);
            report.versions.push_back(std::move(line));
        }
    }
    report.warnings = site_warnings(contents->plans);
    // These are appended after the build's own warnings, so they come last in the report.
    fixed_address_warnings(contents->static_files, report.warnings);
    return report;
}

std::string check_text(const CheckReport& report) {
    std::string text;
    for (const auto& line : report.keys) text += line + "\n";
    for (const auto& line : report.versions) text += line + "\n";
    for (const auto& warning : report.warnings) text += "warning: " + warning + "\n";
    // An empty warning list still prints a line, so the output always ends with a statement about
    // warnings.
    if (report.warnings.empty()) text += "no warnings\n";
    return text;
}

}  // namespace quorvel::site
