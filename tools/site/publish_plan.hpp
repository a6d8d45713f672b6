#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.hpp"

// Which files a publish sends, in which order, and which it removes: every moment of a publish
// leaves the remote a site players can load. Pure; `publish` carries it out.

namespace quorvel::site {

struct FileFacts {
    std::uint64_t size = 0;
    std::string hash;  // hex
    bool operator==(const FileFacts&) const = default;
};
using FileMap = std::map<std::string, FileFacts>;  // by path, "/" between parts

/// What the remote holds after a publish, kept on the remote beside the site.
struct PublishState {
    FileMap files;
    std::set<std::string> versions;  // the version folders this publish named
    bool operator==(const PublishState&) const = default;
};

/// The state file's name at the remote's top.
inline constexpr const char* state_file_name = ".quorvel-publish.json";

std::string state_text(const PublishState& state);
/// An empty text (no earlier publish) gives an empty state.
Result<PublishState> read_state(const std::string& text);

struct PublishPlan {
    std::vector<std::string> files_first;    // new or changed files no document names yet
    std::vector<std::string> documents;      // new or changed profiles and update manifest, after them
    std::vector<std::string> removals;       // files of version folders neither this nor the last publish names
    std::vector<std::string> kept_versions;  // folders the last publish named and this one does not
    std::size_t unchanged = 0;
    PublishState next;  // the state once the plan is carried out
};

/// The documents that point at other files: the profiles and the launcher's update manifest.
bool is_document(const std::string& path);

/// The version folder a file of one lies in ("packs/A/1.0/files.txt" gives "packs/A/1.0"; a
/// version at the served tree's top gives ""), or nothing for any other file.
std::optional<std::string> version_folder_of(const std::string& path);

/// The plan from OUT's files and version folders to the remote the last publish left.
PublishPlan plan_publish(const FileMap& local, const std::set<std::string>& versions, const PublishState& last);

/// The plan as --dry-run prints it.
std::string plan_text(const PublishPlan& plan);

}  // namespace quorvel::site
