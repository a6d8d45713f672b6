/*
 * Decides what a publish sends and removes by comparing OUT's files (size and SHA-256) with the
 * state the last publish recorded, and reads and writes that state as JSON. plan_publish sorts
 * changed files into those no document names yet and the documents (the launcher's update.json and
 * each profile directly under launchs/), which publish sends in that order. Version folders of the
 * previous publish are kept for one more round before their files become removals, and plan_text
 * prints the plan in the order it is carried out.
 */
#include "publish_plan.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "server_contract/version_files.hpp"

namespace quorvel::site {
namespace {}  // namespace

// Gives the folder of a version file and nothing for any other path: "v/1.2/" followed by a
// version file's name gives "v/1.2"; a version file at the top gives "".
std::optional<std::string> version_folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (std::ranges::find(server_contract::version_files, name) == server_contract::version_files.end())
        return std::nullopt;
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

namespace {

void list(std::string& text, const std::string& heading, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    text += heading + "\n";
    for (const auto& path : paths) text += "  " + path + "\n";
}

}  // namespace

std::string state_text(const PublishState& state) {
    // ordered_json keeps "versions" before "files" in the written text; dump(1) indents by one
    // space.
    nlohmann::ordered_json document{{"versions", state.versions}, {"files", nlohmann::ordered_json::object()}};
    for (const auto& [path, facts] : state.files)
        document["files"][path] = {{"size", facts.size}, {"hash", facts.hash}};
    return document.dump(1) + "\n";
}

Result<PublishState> read_state(const std::string& text) {
    PublishState state;
    // Empty text, which publish passes on a first publish, gives an empty state.
    if (text.empty()) return state;
    auto document = nlohmann::json::parse(text, nullptr, false);
    // A state of any other shape fails instead of being read as empty, which would send everything
    // again and forget which files are there to remove.
    if (!document.is_object() || !document.contains("files") || !document["files"].is_object() ||
        !document.contains("versions") || !document["versions"].is_array())
        return fail(std::string("the remote's ") + state_file_name +
                    " is damaged; remove it to publish everything again");
    for (const auto& version : document["versions"])
        if (version.is_string()) state.versions.insert(version.get<std::string>());
    for (const auto& [path, facts] : document["files"].items())
        state.files[path] = {facts.value("size", std::uint64_t{0}), facts.value("hash", std::string())};
    return state;
}

bool is_document(const std::string& path) {
    // find('/', 8) looks past the 8 characters of "launchs/", so "launchs/a.json" is a document
    // and "launchs/x/a.json" is not.
    return path == "launcher/update.json" ||
           (path.starts_with("launchs/") && path.ends_with(".json") && path.find('/', 8) == std::string::npos);
}

PublishPlan plan_publish(const FileMap& local, const std::set<std::string>& versions, const PublishState& last) {
    PublishPlan plan;
    for (const auto& [path, facts] : local) {
        auto before = last.files.find(path);
        // Unchanged means the same size and hash under the same path; anything else, a new path
        // included, is sent.
        if (before != last.files.end() && before->second == facts) {
            ++plan.unchanged;
            continue;
        }
        (is_document(path) ? plan.documents : plan.files_first).push_back(path);
    }
    // A player who loaded the last publish's profile a minute ago still downloads from the
    // folders it named: those stay one more publish.
    std::set<std::string> named = versions;
    // A folder named by this publish or the last one keeps its files on the remote.
    named.insert(last.versions.begin(), last.versions.end());
    for (const auto& folder : last.versions)
        if (!versions.contains(folder)) plan.kept_versions.push_back(folder);
    plan.next.files = local;
    plan.next.versions = versions;
    // Files the last publish recorded but OUT no longer holds: each is either removed or carried
    // on.
    for (const auto& [path, facts] : last.files) {
        if (local.contains(path)) continue;
        // A dropped key's profile goes, and version folders no publish names; any other file (a
        // launcher package a manifest may still name, a static file) stays where it is.
        const bool dropped_profile = is_document(path) && path.starts_with("launchs/");
        if (auto folder = version_folder_of(path); dropped_profile || (folder && !named.contains(*folder)))
            plan.removals.push_back(path);
        else
            plan.next.files[path] = facts;
    }
    return plan;
}

std::string plan_text(const PublishPlan& plan) {
    std::string text;
    list(text, "1. send (nothing names them yet):", plan.files_first);
    list(text, "2. then send the documents that name them:", plan.documents);
    list(text, "3. then remove (dropped profiles, versions no publish names any more):", plan.removals);
    list(text, "kept one more publish (the last publish named them):", plan.kept_versions);
    // The unchanged count is printed even when nothing is to be sent.
    text += std::to_string(plan.unchanged) + " files unchanged\n";
    return text;
}

}  // namespace quorvel::site
