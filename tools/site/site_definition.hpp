#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

// A site folder's "site.json": the content host, the folder served as it is, and per instance its
// profile fields, its versions (oldest first) and the keys that show it.

namespace quorvel::site {

struct VersionSource {
    std::string version;           // the marker's text and the last segment of its `web`
    std::filesystem::path folder;  // inside the site folder: a plain tree of files with mc.exe at its top
};

struct KeySource {
    std::string key;
    std::string version;  // pinned version; the newest when site.json names none
    bool mode = true;
    std::string text;
    /// A key pinned to an older version installs into its own folder ("<instance> <version>"), so
    /// it never lays an old version over a newer one; true makes it share the instance's folder
    /// (the update path, and a move back that leaves the newer files behind).
    bool share_instance = false;
};

struct InstanceSource {
    std::string instance;
    std::string web;  // base address; each version lives under web + version + "/"
    std::string color;
    std::string presence;
    std::string background;
    std::string large_image;
    std::string small_image;
    std::vector<VersionSource> versions;
    std::vector<KeySource> keys;
};

struct SiteDefinition {
    std::filesystem::path folder;  // the site folder, as given
    std::string content_host;
    std::optional<std::filesystem::path> static_folder;  // inside the site folder
    std::vector<InstanceSource> instances;
};

/// Reads SITE/site.json. Folders are resolved against SITE and must lie inside it once links are
/// followed (what the build reads is uploaded); each is given as SITE joined with its path from
/// there, so no link remains on the way. Addresses given as "/path" are put on `content_host`
/// (replaced by `content_host_override` when that is not empty). Fails with a sentence naming the
/// member or value that is wrong.
Result<SiteDefinition> read_site(const std::filesystem::path& site_folder,
                                 const std::string& content_host_override = "");

}  // namespace quorvel::site
