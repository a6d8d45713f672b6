#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/error.hpp"

// One version folder as the launcher will receive it: its files and folders by relative path.

namespace quorvel::site {

struct TreeFile {
    std::filesystem::path source;
    std::uint64_t size = 0;
    bool executable = false;
    std::string digest;  // BLAKE2b-256 of the content
};

struct VersionTree {
    std::set<std::string> folders;          // "minecraft", "minecraft/mods"
    std::map<std::string, TreeFile> files;  // "mc.exe", "minecraft/mods/a.jar"
};

/// Reads a version folder inside `site_folder`. Fails, naming every offending file from the site
/// folder, when the tree holds a name the launcher cannot carry, a link or another non-regular
/// file, its own version marker, or no mc.exe.
Result<VersionTree> scan_tree(const std::filesystem::path& folder, const std::filesystem::path& site_folder);

}  // namespace quorvel::site
