#include <httplib.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "build_site.hpp"
#include "installer/zip_reader.hpp"
#include "loopback_process.hpp"
#include "public_check.hpp"
#include "publish.hpp"
#include "site_fixture.hpp"

namespace quorvel::test {
namespace {

// A player of the key "main" (which follows the newest version) against nginx serving the
// published folder: it loads the profile, then installs the version it names (the whole archive)
// or updates to it (the clean-up list, then the update archive), as the launcher does.
class Player {
public:
    explicit Player(int port) : client_("127.0.0.1", port) {}

    /// One round; a failed request or a tree that is not exactly the profile's version is added
    /// to `failures`. Gives the version installed.
    std::string play(const std::map<std::string, Files>& trees, std::vector<std::string>& failures) {
        auto profile = get("/launchs/main.json", failures);
        if (!profile) return installed_version_;
        auto document = nlohmann::json::parse(*profile, nullptr, false);
        if (!document.is_object() || !document.contains("modpack")) {
            failures.push_back("a profile that is not whole: " + *profile);
            return installed_version_;
        }
        std::string version = document["modpack"].value("version", "");
        const std::string web = document["modpack"].value("web", "");
        const std::string folder = web.substr(web.find('/', std::string("https://").size()));
        if (version == installed_version_) return version;
        if (installed_version_.empty() || rounds_++ % 2 == 0) {
            auto archive = get(folder + "primermod.zip", failures);
            if (!archive) return installed_version_;
            installed_ = entries(*archive, failures);
        } else {
            auto cleanup = get(folder + "files.txt", failures);
            auto archive = get(folder + "actualizarmodpack.zip", failures);
            if (!cleanup || !archive) return installed_version_;
            std::istringstream lines(*cleanup);
            for (std::string line; std::getline(lines, line);) installed_.erase(line);
            for (auto& [name, content] : entries(*archive, failures)) installed_[name] = content;
        }
        installed_version_ = version;
        auto expected = trees.find(version);
        if (expected == trees.end() || installed_ != expected->second)
            failures.push_back("the install of " + version + " is not that version's tree");
        return version;
    }

private:
    std::optional<std::string> get(const std::string& path, std::vector<std::string>& failures) {
        auto response = client_.Get(path);
        if (!response || response->status != 200) {
            failures.push_back("GET " + path + " " + (response ? std::to_string(response->status) : "failed"));
            return std::nullopt;
        }
        return response->body;
    }

    Files entries(const std::string& archive, std::vector<std::string>& failures) {
        const fs::path file = folder_.path / "archive.zip";
        write_bytes(file, archive);
        Files files;
        auto reader = installer::ZipReader::open(file);
        if (!reader) {
            failures.push_back("an archive that cannot be read: " + reader.error().text);
            return files;
        }
        while (true) {
            auto header = reader->next();
            if (!header || !*header) break;
            std::string content;
            while (true) {
                auto block = reader->read_block();
                if (!block || !*block) break;
                content.append((*block)->data(), (*block)->size());
            }
            if (!(*header)->name.ends_with("/")) files[(*header)->name] = content;
        }
        return files;
    }

    httplib::Client client_;
    TempFolder folder_;
    Files installed_;
    std::string installed_version_;
    unsigned rounds_ = 0;
};

// nginx serves the folder a publish writes while a player loads and installs in a loop: publishing
// 1.1 over 1.0 and then 1.2, no request of the player's fails and every install is exactly one
// version's tree.
TEST(PublishWhilePlaying, NoRequestFailsAndEveryInstallIsExactlyOneVersion) {
    TempFolder temp;
    const fs::path remote = temp.path / "remote", out = temp.path / "out";
    std::map<std::string, Files> trees;  // each version as a player must hold it
    const std::vector<std::pair<std::string, Files>> versions{
        {"1.0", {{"minecraft/mods/a.jar", "a1"}, {"minecraft/config/old.cfg", "o"}}},
        {"1.1", {{"minecraft/mods/a.jar", "a2"}, {"minecraft/mods/b.jar", "b"}}},
        {"1.2", {{"minecraft/mods/a.jar", "a2"}, {"minecraft/mods/c.jar", "c"}}},
    };
    for (const auto& [version, files] : versions) {
        Files tree = files;
        tree["mc.exe"] = game();
        tree["minecraft/versioncl.txt"] = version;
        trees[version] = tree;
    }
    auto publish = [&](std::size_t count) {
        TempFolder folder;
        SiteFolder site{folder.path / "site"};
        for (std::size_t i = 0; i < count; ++i) site.add_version(versions[i].first, versions[i].second);
        site.write();
        auto definition = nlohmann::json::parse(read_bytes(site.path() / "site.json"));
        definition["instances"][0]["keys"].push_back({{"key", "main"}});
        write_bytes(site.path() / "site.json", definition.dump());
        std::ostringstream quiet;
        auto* previous = std::cout.rdbuf(quiet.rdbuf());
        auto built =
            site::build_site({.site = site.path(), .out = out, .content_host = "", .method = zip::Method::stored});
        auto published =
            built ? site::publish({.out = out, .remote = remote.string(), .dry_run = false, .rclone = "rclone"})
                  : Result<site::PublishPlan>(std::unexpected(built.error()));
        std::cout.rdbuf(previous);
        ASSERT_TRUE(published) << published.error().text;
    };
    publish(1);

    const int port = free_loopback_port();
    fs::create_directories(temp.path / "nginx");
    write_bytes(temp.path / "nginx" / "nginx.conf",
                "daemon off; master_process off; pid " + (temp.path / "nginx" / "nginx.pid").string() + "; error_log " +
                    (temp.path / "nginx" / "error.log").string() +
                    ";\nevents {}\nhttp {\n access_log off;\n client_body_temp_path " + (temp.path / "nginx").string() +
                    ";\n proxy_temp_path " + (temp.path / "nginx").string() + ";\n fastcgi_temp_path " +
                    (temp.path / "nginx").string() + ";\n uwsgi_temp_path " + (temp.path / "nginx").string() +
                    ";\n scgi_temp_path " + (temp.path / "nginx").string() +
                    ";\n server { listen 127.0.0.1:" + std::to_string(port) + "; root " + remote.string() + "; }\n}\n");
    LoopbackServer nginx(
        {"nginx", "-p", (temp.path / "nginx").string(), "-c", (temp.path / "nginx" / "nginx.conf").string()}, port);
    ASSERT_TRUE(nginx.started()) << read_bytes(temp.path / "nginx" / "error.log");

    std::vector<std::string> failures;
    std::set<std::string> seen;
    std::atomic<bool> published_all = false;
    std::thread player_thread([&] {
        Player player(port);
        // Plays until it has installed the last version after the last publish.
        for (int round = 0; round < 100000; ++round) {
            const bool last_round = published_all;
            seen.insert(player.play(trees, failures));
            if (last_round && seen.contains("1.2")) break;
        }
    });
    publish(2);
    publish(3);
    published_all = true;
    player_thread.join();

    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
    EXPECT_TRUE(seen.contains("1.2"));

    // What players reach, checked from the public address: all there, then one archive missing.
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    auto checked = site::check_published(out, base);
    ASSERT_TRUE(checked) << checked.error().text;
    EXPECT_EQ(*checked, 13u);  // four profiles (main and one per version), three files per version
    fs::remove(remote / "packs" / "Pack" / "1.2" / "actualizarmodpack.zip");
    checked = site::check_published(out, base);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text,
              base + " does not serve what players ask for:\n  /packs/Pack/1.2/actualizarmodpack.zip: HTTP 404");
}

}  // namespace
}  // namespace quorvel::test
