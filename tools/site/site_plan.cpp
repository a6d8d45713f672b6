/*
 * Works out, per instance, what each version serves and what updating to it must write and remove,
 * refusing layouts the launcher could not install. plan_site first checks every key's install
 * folder across all instances. Then, for each version in listed order, it derives the address and
 * served folder, scans the files, checks case clashes against the instance's earlier versions, and
 * compares it with them through plan_version. Each InstancePlan keeps a pointer into the
 * SiteDefinition, which must outlive it.
 */
#include "site_plan.hpp"

#include <map>
#include <set>

#include "server_contract/cleanup_list.hpp"

namespace quorvel::site {
namespace {

// Puts each name on its own indented line, to follow a message ending in ":".
std::string list(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += "\n  " + name;
    return text;
}

Result<> plan_version(const std::vector<VersionPlan>& earlier, VersionPlan& plan, const std::string& where) {
    std::set<std::string> removed;
    std::vector<std::string> folder_turned_file;
    // Compared with every earlier version, not only the previous one, since a player may update
    // from any listed version. `removed` is a set, so a path gone since several versions counts
    // once.
    for (const VersionPlan& before : earlier) {
        for (const auto& [path, file] : before.tree.files)
            if (!plan.tree.files.contains(path)) removed.insert(path);
        for (const auto& folder : before.tree.folders)
            if (plan.tree.files.contains(folder)) folder_turned_file.push_back(folder);
    }
    if (!folder_turned_file.empty())
        return fail(where +
                    " has files where version(s) before it have folders; the launcher cannot replace a folder "
                    "with a file:" +
                    list(folder_turned_file));
    // Copied from the set, so the clean-up list is sorted and has no duplicates. Its size may not
    // exceed cleanup_list_lines.
    plan.removed.assign(removed.begin(), removed.end());
    if (plan.removed.size() > server_contract::cleanup_list_lines)
        return fail(where + " removes " + std::to_string(plan.removed.size()) +
                    " files since the oldest version listed, and the launcher's clean-up list holds five:" +
                    list(plan.removed) +
                    "\nRemove fewer files (keeping one emptied costs nothing), or list fewer earlier versions: players "
                    "still on a version no longer listed keep the files removed since it.");

    for (const auto& [path, file] : plan.tree.files) {
        // A file goes into update_files unless every earlier version has it with the same digest
        // and executable flag. The oldest version has no earlier versions, so all of its files are
        // listed.
        bool same_everywhere = !earlier.empty();
        for (const VersionPlan& before : earlier) {
            auto it = before.tree.files.find(path);
            if (it == before.tree.files.end() || it->second.digest != file.digest ||
                it->second.executable != file.executable) {
                same_everywhere = false;
                break;
            }
        }
        if (!same_everywhere) plan.update_files.push_back(path);
    }
    return {};
}

// Windows takes names differing only in case for one: within a version they would overwrite each
// other, and across versions an update would write into the old spelling and then its clean-up
// list would remove the file just written. `spelled` keeps each folded name's first spelling.
Result<> check_case_clashes(const VersionTree& tree, std::map<std::string, std::string>& spelled,
                            const std::string& where) {
    std::vector<std::string> clashes;
    auto check = [&](const std::string& path) {
        // emplace keeps the first spelling, and any later spelling of the same folded name is
        // reported against it. The same spelling met again is no clash.
        auto [it, fresh] = spelled.emplace(case_folded(path), path);
        if (!fresh && it->second != path) clashes.push_back(it->second + " and " + path);
    };
    for (const auto& folder : tree.folders) check(folder);
    // `spelled` is shared across an instance's versions, so "Mods" in one version and "mods" in a
    // later one clash.
    for (const auto& [path, file] : tree.files) check(path);
    if (clashes.empty()) return {};
    return fail(where + " has names that differ only in case, which Windows takes for one:" + list(clashes));
}

// Two instances installing into one folder (in any case, as Windows sees it) would lay their trees
// over each other. `owners` maps each folded folder to the instance that uses it.
Result<> check_instance_folders(const InstanceSource& instance, std::map<std::string, std::string>& owners) {
    for (const KeySource& key : instance.keys) {
        // Keys of one instance can install into different folders. For instance "A" with newest
        // version 2.0, a key pinned to 1.0 uses "A 1.0".
        const std::string folder = instance_folder(instance, key);
        const std::string where = "instance \"" + instance.instance + "\", key \"" + key.key + "\"";
        if (auto problem = instance_name_problem(folder))
            return fail(std::string(where)
                            .append(": its instance folder \"")
                            .append(folder)
                            .append("\" cannot be used: ")
                            .append(*problem));
        auto [it, fresh] = owners.emplace(case_folded(folder), instance.instance);
        // Several keys of one instance may share a folder; only a folder already used by another
        // instance is refused.
        if (!fresh && it->second != instance.instance)
            return fail(std::string(where)
                            .append(" installs into the folder \"")
                            .append(folder)
                            .append("\", which the instance \"")
                            .append(it->second)
                            .append("\" uses too"));
    }
    return {};
}

}  // namespace

std::string instance_folder(const InstanceSource& instance, const KeySource& key) {
    // For instance "A" with versions 1.0 and 2.0, a key on 2.0 installs into "A". A key on 1.0
    // installs into "A 1.0", or into "A" when share_instance is set.
    if (key.share_instance || key.version == instance.versions.back().version) return instance.instance;
    return instance.instance + " " + key.version;
}

Result<std::vector<InstancePlan>> plan_site(const SiteDefinition& site) {
    std::vector<InstancePlan> plans;
    std::map<std::string, std::string> folder_owners;
    // All install folders are checked before any version folder is scanned, so a folder clash is
    // reported without reading files.
    for (const InstanceSource& instance : site.instances)
        if (auto checked = check_instance_folders(instance, folder_owners); !checked)
            return std::unexpected(checked.error());
    // Shared across all instances, because versions of different instances must not be served from
    // the same folder either.
    std::map<std::string, std::string> served_by;  // served folder -> which version uses it
    for (const InstanceSource& instance : site.instances) {
        // Points at the element inside `site` itself, since the loop variable is a reference.
        InstancePlan plan{&instance, {}};
        std::map<std::string, std::string> spelled;
        for (const VersionSource& source : instance.versions) {
            const std::string where = "instance \"" + instance.instance + "\", version " + source.version;
            VersionPlan version;
            version.version = source.version;
            version.web = instance.web + source.version + "/";
            version.served = served_path(version.web);
            auto [it, fresh] = served_by.emplace(version.served.folder, where);
            if (!fresh) return fail(where + " and " + it->second + " share the address " + version.web);
            auto tree = scan_tree(source.folder, site.folder);
            // Scan errors are prefixed with the instance and version.
            if (!tree) return fail(where + ": " + tree.error().text);
            version.tree = std::move(*tree);
            // The padding name used to fill the clean-up list may not be a real file of the
            // version.
            if (version.tree.files.contains(std::string(server_contract::cleanup_padding)))
                return fail(where + ": the file name " + std::string(server_contract::cleanup_padding) +
                            " is reserved (it pads the clean-up list)");
            if (auto checked = check_case_clashes(version.tree, spelled, where); !checked)
                return std::unexpected(checked.error());
            // At this point plan.versions holds only the versions listed before this one, since
            // this version is appended afterwards.
            if (auto planned = plan_version(plan.versions, version, where); !planned)
                return std::unexpected(planned.error());
            plan.versions.push_back(std::move(version));
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

}  // namespace quorvel::site
