/*
 * Finds keys pinned to an older version that share their instance folder with newer versions, and
 * turns each finding into a warning text. move_backs compares the pinned version's tree, update
 * archive and removal list with every newer version of the same plan; site_warnings runs it over
 * each planned instance and formats one message per finding.
 */
#include "site_warnings.hpp"

#include <algorithm>
#include <set>

namespace quorvel::site {

std::vector<MoveBack> move_backs(const InstancePlan& plan) {
    std::vector<MoveBack> found;
    for (const KeySource& key : plan.source->keys) {
        if (!key.share_instance) continue;
        auto older = std::find_if(plan.versions.begin(), plan.versions.end(),
                                  [&](const VersionPlan& v) { return v.version == key.version; });
        // A key whose version is not listed, or is the newest one, has no newer version to move
        // back from.
        if (older == plan.versions.end() || older + 1 == plan.versions.end()) continue;
        const std::set<std::string> listed(older->removed.begin(), older->removed.end());
        const std::set<std::string> laid(older->update_files.begin(), older->update_files.end());
        // Sets merge a path that several newer versions share into one entry and keep both lists
        // sorted.
        std::set<std::string> left_behind, kept_newer;
        for (auto newer = older + 1; newer != plan.versions.end(); ++newer)
            for (const auto& [path, file] : newer->tree.files) {
                auto mine = older->tree.files.find(path);
                if (mine == older->tree.files.end()) {
                    // Example: 1.2 adds config/a.cfg, which 1.1 lacks; unless 1.1's removal list
                    // names it, the file survives a move back to 1.1.
                    if (!listed.contains(path)) left_behind.insert(path);
                } else if ((mine->second.digest != file.digest || mine->second.executable != file.executable) &&
                           !laid.contains(path)) {
                    kept_newer.insert(path);
                }
            }
        if (left_behind.empty() && kept_newer.empty()) continue;
        found.push_back(
            {key.key, key.version, {left_behind.begin(), left_behind.end()}, {kept_newer.begin(), kept_newer.end()}});
    }
    return found;
}

std::vector<std::string> site_warnings(const std::vector<InstancePlan>& plans) {
    std::vector<std::string> warnings;
    for (const InstancePlan& plan : plans)
        for (const MoveBack& back : move_backs(plan)) {
            std::string text = "the key \"" + back.key + "\" (version " + back.version +
                               ") shares the instance folder \"" + plan.source->instance +
                               "\" with newer versions: a player who played a newer one and then this key keeps";
            for (const auto& path : back.left_behind) text += "\n  " + path + " (not in " + back.version + ")";
            for (const auto& path : back.kept_newer) text += "\n  " + path + " (the newer version's content)";
            text += "\nDrop \"share_instance\" to give the key a folder of its own.";
            warnings.push_back(std::move(text));
        }
    return warnings;
}

}  // namespace quorvel::site
