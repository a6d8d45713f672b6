#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "site_definition.hpp"
#include "site_plan.hpp"

// Everything a build would write, worked out and checked before anything is written: what
// `build` writes and what `check` reports.

namespace quorvel::site {

/// The static folder's regular files by their path under it.
using StaticFiles = std::map<std::string, std::filesystem::path>;

struct SiteContents {
    SiteDefinition site;
    std::vector<InstancePlan> plans;  // point into `site`
    StaticFiles static_files;
    std::set<std::string> generated;  // the profiles and version files, "/" between parts
};

/// Reads site.json, every version folder and the static folder, and refuses (naming what) all
/// the build would refuse: a static file where the build writes included.
Result<SiteContents> read_site_contents(const std::filesystem::path& site_folder,
                                        const std::string& content_host_override);

/// Each folder along `path` ("a/b/c" gives "a", "a/b").
std::vector<std::string> folders_along(const std::string& path);
/// The folders along every path of `files`.
std::set<std::string> folders_of(const std::set<std::string>& files);
/// Why a file at `path` cannot stand beside `files` (whose folders are `folders`): the same
/// name, a folder of theirs, or under one of them; nothing when it can.
std::optional<std::string> path_clash(const std::string& path, const std::set<std::string>& files,
                                      const std::set<std::string>& folders);

}  // namespace quorvel::site
