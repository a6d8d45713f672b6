#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_discord.hpp"

namespace quorvel::test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// A version's files by relative path; mc.exe comes from `game()` unless the case replaces it.
using Files = std::map<std::string, std::string>;

/// A game launcher that leaves "played.txt" beside itself and exits 0.
inline std::string game() { return "#!/bin/sh\necho played > \"$(dirname \"$0\")/played.txt\"\n"; }

/// Every regular file under `folder` with its content, by relative path.
inline Files tree_of(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).generic_string()] = read_bytes(entry.path());
    return files;
}

/// A site folder made in the test: one instance "Pack" on content host `host`, its versions in
/// the order given, one key per version ("key-<version>"), each pinned to its version.
class SiteFolder {
public:
    explicit SiteFolder(const fs::path& root, std::string host = "content.example")
        : root_(root), host_(std::move(host)) {}

    void add_version(const std::string& version, const Files& files, bool with_game = true) {
        const fs::path folder = root_ / "versions" / version;
        fs::create_directories(folder);
        for (const auto& [name, content] : files) write_bytes(folder / name, content);
        if (with_game && !files.contains("mc.exe")) write_bytes(folder / "mc.exe", game());
        if (fs::exists(folder / "mc.exe"))
            fs::permissions(folder / "mc.exe", fs::perms::owner_all, fs::perm_options::add);
        versions_.push_back(version);
    }

    fs::path version_folder(const std::string& version) const { return root_ / "versions" / version; }

    /// Writes site.json; `web` replaces the instance's default address when not empty.
    void write(const std::string& web = "") const {
        nlohmann::json instance = {{"instance", "Pack"},
                                   {"color", "#123456"},
                                   {"presence", "Pack"},
                                   {"background", "https://" + host_ + "/bg.mp4"},
                                   {"large_image", "big"},
                                   {"small_image", "small"},
                                   {"versions", nlohmann::json::array()},
                                   {"keys", nlohmann::json::array()}};
        if (!web.empty()) instance["web"] = web;
        for (const auto& version : versions_) {
            instance["versions"].push_back({{"version", version}, {"folder", "versions/" + version}});
            instance["keys"].push_back({{"key", "key-" + version}, {"version", version}});
            if (share_instance && version != versions_.back()) instance["keys"].back()["share_instance"] = true;
        }
        nlohmann::json site = {{"content_host", host_}, {"instances", {instance}}};
        write_bytes(root_ / "site.json", site.dump(2));
    }

    const fs::path& path() const { return root_; }

    /// Whether the keys pinned to older versions share the instance's folder (the update path).
    bool share_instance = false;

private:
    fs::path root_;
    std::string host_;
    std::vector<std::string> versions_;
};

}  // namespace quorvel::test
