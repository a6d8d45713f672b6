/*
 * Works out everything a build would produce for a site folder and checks it before anything is
 * written. read_site_contents reads site.json through read_site and plans each instance with
 * plan_site. When a static folder is named, it lists that folder's regular files. It then collects
 * every generated path and refuses any static file that clashes with one. Clash tests compare
 * relative paths with "/" between parts as plain text: folders_along gives one path's folder
 * prefixes, folders_of gathers them for a whole set, and path_clash uses both.
 */
#include "site_contents.hpp"

#include "plain_tree.hpp"
#include "server_contract/profile_path.hpp"
#include "server_contract/version_files.hpp"

namespace quorvel::site {
namespace {

namespace fs = std::filesystem;

// Read before anything is written, so a refusal leaves OUT as it was.
Result<StaticFiles> list_static(const fs::path& folder, const fs::path& site_folder) {
    StaticFiles files;
    std::vector<std::string> problems;
    // Only regular files are recorded, each keyed by its path under the folder; other entries the
    // walk visits are not kept.
    auto walked = walk_plain_tree(folder, site_folder, problems, [&](const PlainEntry& e) {
        if (fs::is_regular_file(e.status)) files[e.relative] = e.entry.path();
        return true;
    });
    // A failed walk is passed on unchanged. Problems gathered during a successful walk are
    // reported together below, one per line.
    if (!walked) return std::unexpected(walked.error());
    if (!problems.empty()) {
        std::string text = "the static folder " + folder.string() + " cannot be served as it is:";
        for (const auto& problem : problems) text += "\n  " + problem;
        return fail(text);
    }
    return files;
}

// Every path the build generates (profiles and version files), to check the static folder and
// an earlier OUT against before anything is written.
std::set<std::string> generated_paths(const std::vector<InstancePlan>& plans) {
    std::set<std::string> paths;
    for (const auto& plan : plans) {
        for (const auto& version : plan.versions)
            for (std::string_view name : server_contract::version_files)
                paths.insert(version.served.folder.empty() ? std::string(name)
                                                           : version.served.folder + "/" + std::string(name));
        for (const auto& key : plan.source->keys) paths.insert(server_contract::profile_path(key.key));
    }
    return paths;
}

Result<> check_static_clashes(const StaticFiles& files, const std::set<std::string>& generated) {
    const std::set<std::string> folders = folders_of(generated);
    std::vector<std::string> clashes;
    for (const auto& [relative, source] : files)
        if (auto clash = path_clash(relative, generated, folders)) clashes.push_back(relative + ": " + *clash);
    if (clashes.empty()) return {};
    std::string text = "static files stand where the build writes:";
    for (const auto& clash : clashes) text += "\n  " + clash;
    return fail(text);
}

}  // namespace

std::vector<std::string> folders_along(const std::string& path) {
    std::vector<std::string> folders;
    // Each "/" ends a prefix. For "a/b/c" the slashes are at 1 and 3, giving "a" and "a/b". A path
    // with no "/" gives nothing, and the full path itself is never included.
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        folders.push_back(path.substr(0, slash));
    return folders;
}

std::optional<std::string> path_clash(const std::string& path, const std::set<std::string>& files,
                                      const std::set<std::string>& folders) {
    // Three cases, tested in this order. First, the exact path is generated. Second, the build
    // writes inside a folder of this name (static "packs" while "packs/x/…" is generated). Third,
    // a generated file stands where this path needs a folder (static "a/b" while the file "a" is
    // generated).
    if (files.contains(path)) return "the build writes a file of the same path";
    if (folders.contains(path)) return "the build writes the folder " + path + "/ (" + path + "/…)";
    for (const auto& folder : folders_along(path))
        if (files.contains(folder)) return "the build writes the file " + folder + ", where this needs a folder";
    return std::nullopt;
}

std::set<std::string> folders_of(const std::set<std::string>& files) {
    std::set<std::string> folders;
    for (const auto& path : files)
        for (auto& folder : folders_along(path)) folders.insert(std::move(folder));
    return folders;
}

Result<SiteContents> read_site_contents(const fs::path& site_folder, const std::string& content_host_override) {
    SiteContents contents;
    auto site = read_site(site_folder, content_host_override);
    if (!site) return std::unexpected(site.error());
    contents.site = std::move(*site);
    auto plans = plan_site(contents.site);
    if (!plans) return std::unexpected(plans.error());
    contents.plans = std::move(*plans);
    // The static folder is optional; without one, static_files stays empty and the clash check
    // finds nothing.
    if (contents.site.static_folder) {
        auto listed = list_static(*contents.site.static_folder, contents.site.folder);
        if (!listed) return std::unexpected(listed.error());
        contents.static_files = std::move(*listed);
    }
    // Generated paths are derived only after planning succeeded, since they use each version's
    // served folder.
    contents.generated = generated_paths(contents.plans);
    if (auto checked = check_static_clashes(contents.static_files, contents.generated); !checked)
        return std::unexpected(checked.error());
    return contents;
}

}  // namespace quorvel::site
