#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"

// The one rule for every folder of a site the build reads (each version's tree, the static
// folder): plain folders and regular files only. What the build reads is uploaded, so it never
// follows a link, which could lead to any file of the maker's, a secret key included.

namespace quorvel::site {

/// A folder or regular file met on a walk.
struct PlainEntry {
    const std::filesystem::directory_entry& entry;
    std::filesystem::file_status status;  // the entry's own (a link is never followed)
    std::string relative;                 // from the folder walked, "/" between parts
    std::string shown;                    // from the site folder, as messages name it
};

/// Called for each folder and regular file; returns false to keep the walk out of a folder.
using PlainVisitor = std::function<bool(const PlainEntry&)>;

/// Walks `folder`, which lies inside `site_folder`, visiting its folders and regular files. A
/// symbolic link, or anything else that is neither, is not visited: it is added to `problems` as
/// "<name>: <why>", named from the site folder. Fails when a folder cannot be read.
Result<> walk_plain_tree(const std::filesystem::path& folder, const std::filesystem::path& site_folder,
                         std::vector<std::string>& problems, const PlainVisitor& visit);

}  // namespace quorvel::site
