// A small site made from the input (an instance name, two versions of files with awkward names,
// a key per version) built by quorvel-site's own code into a private folder. A site the tool
// accepts must install through the launcher's install path (the archive, the clean-up list, the
// version marker; no network, no game) into exactly the files the tool was given, on a first
// install of each key and on the update from the older version to the newer. A site it refuses
// must say which rule it breaks.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_site.hpp"
#include "installer/cleanup_list.hpp"
#include "installer/extract_archive.hpp"
#include "installer/install_location.hpp"
#include "installer/leftover_temporaries.hpp"
#include "installer/version_marker.hpp"
#include "platform/paths.hpp"
#include "profile/read_profile.hpp"
#include "server_contract/cleanup_list.hpp"
#include "server_contract/containment_rule.hpp"
#include "server_contract/https_address.hpp"
#include "server_contract/instance_layout.hpp"
#include "server_contract/instance_name.hpp"
#include "server_contract/percent_encoding.hpp"
#include "server_contract/version_files.hpp"
#include "support/sandbox.hpp"

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // relative path ("/" between parts) -> content

const fs::path& root() {
    static const fs::path folder = fuzz::sandbox() / "site";
    return folder;
}
fs::path site_folder() { return root() / "in"; }
fs::path out_folder() { return root() / "out"; }
fs::path app_data() { return root() / "appdata"; }

// Names a maker may well have in a version folder, next to ones the launcher cannot carry.
constexpr std::array<std::string_view, 32> awkward_names{
    "minecraft/mods/a.jar",
    "minecraft/config/b.cfg",
    "minecraft/mods/A.jar",
    "Minecraft/mods/c.jar",
    "minecraft/options.txt",
    "saves/w/level.dat",
    "dir/file",
    "dir",
    "aux",
    "minecraft/nul.txt",
    "COM1.log",
    "con/x",
    "x.",
    "y ",
    "a:b",
    "q?.txt",
    "caf\xc3\xa9.txt",
    "\xff.bin",
    "tab\tname",
    "back\\slash",
    "minecraft/versioncl.txt",
    "quorvel-sin-archivo",
    "mc.exe",
    "minecraft",
    "act.zip",
    ".quorvel-play.lock",
    "minecraft/.hidden",
    "a b/c d.txt",
    "..x",
    "files.txt",
    "ACT.ZIP",
    "minecraft/.quorvel-2147483646-0.part",
};
constexpr std::array<std::string_view, 16> instance_names{
    "Pack",
    "My Pack",
    "packs/one",
    "packs\\one",
    "",
    ".",
    " . ",
    "a/../..",
    "C:pack",
    "Aux",
    "Trail|Pack",
    "\xc3\xb1"
    "and\xc3\xba",
    "x.",
    "/abs",
    "Pack 1.0",
    "a%2Fb",
};
constexpr std::array<std::string_view, 6> version_names{"1.0", "1.1", "2", "1.", "a b", "0.9-beta"};

// The texts the build's refusals give their reasons with: one per rule a small site can break.
constexpr std::array<std::string_view, 15> rule_texts{
    "cannot be sent to the launcher:",                   // a file name, the marker, mc.exe missing
    "differ only in case, which Windows takes for one",  // two spellings of one name
    "the launcher's clean-up list holds five",           // too many removals
    "the launcher cannot replace a folder with a file",  // a folder become a file
    "the launcher refuses it: ",                         // the launcher's instance-name rule
    "\": it has ",                                       // an instance name no file could have
    "cannot be used: ",                                  // a key's own folder
    "is reserved (it pads the clean-up list)",           // the padding's name
    "the web address",                                   // a `web` address
    "must be letters, digits",                           // a version or key outside one segment
    "is listed twice",                                   // a version given twice
    "is given twice",                                    // a key given twice
    "which is not listed",                               // a key naming no version
    "share the address",                                 // two versions at one address
    "uses too",                                          // two instances in one folder
};

std::string pick_or_bytes(FuzzedDataProvider& in, std::span<const std::string_view> table, std::size_t longest) {
    if (in.ConsumeBool()) return std::string(table[in.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1)]);
    return in.ConsumeRandomLengthString(longest);
}

// Writes what the file system lets a maker write inside `folder`; a name that would leave it, or
// that cannot be made (a file where a folder is needed), is left out.
void write_version(const fs::path& folder, const Files& wanted) {
    fs::create_directories(folder);
    for (const auto& [name, content] : wanted) {
        if (name.empty() || name.find('\0') != std::string::npos) continue;
        const fs::path path = (folder / name).lexically_normal();
        const auto relative = path.lexically_relative(folder).generic_string();
        if (relative.empty() || relative == "." || relative.starts_with("..") || fs::path(name).is_absolute()) continue;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) continue;
        if (fs::is_directory(path, error)) continue;
        fuzz::write_file(path, content);
    }
}

// Every regular file under `folder` by its relative path, with its content.
Files files_under(const fs::path& folder) {
    Files files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file() && !it->is_symlink())
            files[it->path().lexically_relative(folder).generic_string()] = fuzz::read_file(it->path());
    return files;
}

// Where a `web` address's version files are in the built tree, read as the launcher reads the
// address: https, a host, then path segments that decode.
fs::path served_folder(const std::string& web) {
    fuzz::check(server_contract::is_https_address(web), "a profile's web address is not https");
    fuzz::check(web.ends_with('/'), "a profile's web address lacks its final \"/\"");
    const std::string_view rest = std::string_view(web).substr(std::string_view("https://").size());
    std::string_view path = rest.substr(rest.find('/') + 1);
    fs::path folder = out_folder();
    while (!path.empty()) {
        const auto slash = path.find('/');
        auto segment = server_contract::percent_decode_segment(path.substr(0, slash));
        fuzz::check(segment.has_value() && !segment->empty(), "a profile's web address has a segment that is no name");
        folder /= *segment;
        path.remove_prefix(slash + 1);
    }
    return folder;
}

std::string install_folder(const std::string& instance, const std::string& app_data_name) {
    fuzz::check(server_contract::check_instance_name(instance).has_value(),
                "the tool wrote an instance folder the launcher refuses");
    return installer::install_root((app_data() / app_data_name).string()) + instance;
}

// What a press of "Jugar" does before its download (the leftovers of interrupted writes go), then
// the archive put where the download leaves it and unpacked as the launcher unpacks it.
void unpack(const std::string& instance_folder, const fs::path& archive) {
    std::error_code error;
    fs::create_directories(platform::native_path(instance_folder), error);
    fuzz::check(!error, "the instance folder cannot be made");
    installer::remove_leftover_temporaries(instance_folder);
    fs::copy_file(archive, platform::native_path(installer::archive_file(instance_folder)),
                  fs::copy_options::overwrite_existing, error);
    fuzz::check(!error, "a version file the profile names is missing from the built tree");
    auto extracted = installer::extract_archive(instance_folder);
    fuzz::check(extracted.has_value(),
                "an archive the tool wrote does not unpack: " + (extracted ? std::string() : extracted.error().text));
}

// The instance folder holds the version's files, the marker naming the version and act.zip.
void check_installed(const std::string& instance_folder, const Files& version_files, const std::string& version) {
    Files expected = version_files;
    expected[std::string(server_contract::version_marker)] = version;
    Files installed = files_under(platform::native_path(instance_folder));
    installed.erase("act.zip");
    fuzz::check(installed == expected, "an install holds other files than the version the tool was given");
    auto marker = installer::read_marker(installer::version_marker_path(instance_folder));
    fuzz::check(marker && installer::same_version(version, *marker), "the installed marker names another version");
}

struct Key {
    profile::MyData profile;
    std::size_t version = 0;
};

Key read_key(const std::string& key, std::size_t version) {
    auto profile = profile::read_profile(fuzz::read_file(out_folder() / "launchs" / (key + ".json")));
    fuzz::check(profile.has_value(), "a profile the tool wrote does not read");
    return {*profile, version};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The build names each file it writes; a run of millions of sites has no use for that.
    static std::ostringstream dropped;
    std::cout.rdbuf(dropped.rdbuf());
    std::cerr.rdbuf(dropped.rdbuf());
    dropped.str("");

    FuzzedDataProvider in(data, size);
    const std::string instance = pick_or_bytes(in, instance_names, 12);
    const std::array<std::string, 2> versions{pick_or_bytes(in, version_names, 6), pick_or_bytes(in, version_names, 6)};
    const bool share_instance = in.ConsumeBool();
    std::array<Files, 2> wanted;
    for (std::size_t v = 0; v < 2; ++v) {
        if (v == 1 && in.ConsumeBool()) wanted[1] = wanted[0];  // a newer version that changes a few files
        if (in.ConsumeIntegralInRange<int>(0, 7) != 0) wanted[v]["mc.exe"] = "game";
        const int count = in.ConsumeIntegralInRange<int>(0, 6);
        for (int i = 0; i < count; ++i) {
            std::string name = pick_or_bytes(in, awkward_names, 24);
            if (in.ConsumeBool())
                wanted[v].erase(name);
            else
                wanted[v][name] = in.ConsumeRandomLengthString(8);
        }
    }

    fuzz::reset_folder(root());
    nlohmann::json site = {{"content_host", "content.example"}};
    nlohmann::json entry = {{"instance", instance},
                            {"color", "#123456"},
                            {"presence", "Pack"},
                            {"background", "https://content.example/bg.mp4"},
                            {"large_image", "big"},
                            {"small_image", "small"},
                            {"versions", nlohmann::json::array()},
                            {"keys", nlohmann::json::array()}};
    for (std::size_t v = 0; v < 2; ++v) {
        const std::string folder = "versions/" + std::to_string(v);
        write_version(site_folder() / folder, wanted[v]);
        entry["versions"].push_back({{"version", versions[v]}, {"folder", folder}});
        entry["keys"].push_back({{"key", "key" + std::to_string(v)}, {"version", versions[v]}});
    }
    if (share_instance) entry["keys"][0]["share_instance"] = true;
    site["instances"] = nlohmann::json::array({entry});
    // Bytes that are not UTF-8 reach site.json as the replacement character, as any editor saves them.
    fuzz::write_file(site_folder() / "site.json", site.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));

    auto built = site::build_site(
        {.site = site_folder(), .out = out_folder(), .content_host = "", .method = zip::Method::stored});
    if (!built) {
        const std::string& text = built.error().text;
        bool named = false;
        for (auto rule : rule_texts) named = named || text.find(rule) != std::string::npos;
        fuzz::check(named, "a refusal names no rule: " + text);
        return 0;
    }

    // What the tool was given, as the file system holds it.
    const std::array<Files, 2> given{files_under(site_folder() / "versions/0"),
                                     files_under(site_folder() / "versions/1")};
    const std::array<Key, 2> keys{read_key("key0", 0), read_key("key1", 1)};
    for (const auto& key : keys) {
        const std::string folder =
            install_folder(key.profile.launcher.instance, "first-" + std::to_string(key.version));
        unpack(folder, served_folder(key.profile.modpack.web) / server_contract::first_install_archive_name);
        check_installed(folder, given[key.version], key.profile.modpack.version);
    }

    // A player of the older version moves to the newer one: its clean-up list, then its update
    // archive, over the older install.
    const std::string folder = install_folder(keys[1].profile.launcher.instance, "update");
    unpack(folder, served_folder(keys[0].profile.modpack.web) / server_contract::first_install_archive_name);
    const fs::path newer = served_folder(keys[1].profile.modpack.web);
    const std::string list = fuzz::read_file(newer / server_contract::cleanup_list_name);
    auto lines = server_contract::split_list_lines(list);
    fuzz::check(lines.size() >= server_contract::cleanup_list_lines, "a clean-up list the tool wrote is too short");
    lines.resize(server_contract::cleanup_list_lines);
    for (auto line : lines) {
        fuzz::check(!server_contract::leaves_folder(line), "a clean-up list the tool wrote leaves the folder");
        fuzz::check(installer::remove_listed_file(folder, line).has_value(), "a listed file cannot be removed");
    }
    unpack(folder, newer / server_contract::update_archive_name);
    check_installed(folder, given[1], keys[1].profile.modpack.version);
    return 0;
}
