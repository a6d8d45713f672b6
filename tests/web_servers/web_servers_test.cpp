// The launcher against the web servers makers put their sites on (Debian's nginx and Caddy), each
// serving a site built by the makers' tool, on loopback with the test CA: a first install, an
// update, a download cut half way (by a proxy in front of the server) taken up to the same bytes,
// and a range the server answers whole because the part is of another file. nginx runs both the
// tests' own configuration and the whole file `quorvel-site serve --print-config nginx` prints.
#include <gtest/gtest.h>

#include <random>

#include "build_site.hpp"
#include "cutting_proxy.hpp"
#include "installer/download_archive.hpp"
#include "installer/download_resume.hpp"
#include "installer/install_and_play.hpp"
#include "installer/install_location.hpp"
#include "profile/current_profile.hpp"
#include "profile/read_profile.hpp"
#include "runtime/main_window.hpp"
#include "site/site_fixture.hpp"
#include "support/console_capture.hpp"
#include "support/recording_window.hpp"
#include "support/trusted_client.hpp"
#include "web_server.hpp"

namespace quorvel::test {
namespace {

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

struct ServerSetup {
    WebServerKind kind;
    WebServerConfig config;
};

std::string name_of(const ServerSetup& setup) {
    const std::string name = setup.kind == WebServerKind::nginx ? "nginx" : "caddy";
    return setup.config == WebServerConfig::printed ? name + "_printed" : name;
}

void PrintTo(const ServerSetup& setup, std::ostream* out) { *out << name_of(setup); }

class WebServers : public ::testing::TestWithParam<ServerSetup> {
protected:
    void SetUp() override {
        if (web_server_program(GetParam().kind).empty()) GTEST_SKIP() << "this machine has no such server";
        trust_test_ca(std::chrono::seconds(10));
        installer::set_download_retries({.retries = 3, .first_pause = std::chrono::milliseconds(10)});
        setenv("APPDATA", (temp.path / "appdata").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (temp.path / "runtime").c_str(), 1);  // no Discord
        main_window().set(std::make_shared<RecordingWindow>());

        site_folder.share_instance = true;  // the update path: one folder through both versions
        // Incompressible mods, so that half of the archive is half of what goes over the wire.
        site_folder.add_version("1.0", {{"minecraft/mods/a.jar", noise(700000, 1)},
                                        {"minecraft/mods/gone.jar", noise(300000, 2)},
                                        {"minecraft/options.txt", "keep"}});
        site_folder.add_version("1.1", {{"minecraft/mods/a.jar", noise(700000, 3)},
                                        {"minecraft/mods/b.jar", noise(200000, 4)},
                                        {"minecraft/options.txt", "keep"}});
        server.emplace(GetParam().kind, out, test_certificates(), temp.path / "server", GetParam().config);
        proxy.emplace(server->port());
        site_folder.write();
        auto built = site::build_site(
            {.site = site_folder.path(), .out = out, .content_host = "localhost:" + std::to_string(proxy->port())});
        ASSERT_TRUE(built) << built.error().text;
    }

    void TearDown() override {
        main_window().set(nullptr);
        unsetenv("APPDATA");
    }

    // Loads the key's built profile as served, the way the launcher reads it, then plays.
    void play(const std::string& key) {
        auto profile = profile::read_profile(read_bytes(out / "launchs" / (key + ".json")));
        ASSERT_TRUE(profile) << profile.error().text;
        profile::current_profile().instance.set(profile->launcher.instance);
        profile::current_profile().web.set(profile->modpack.web);
        profile::current_profile().version.set(profile->modpack.version);
        fs::remove(instance() / "played.txt");
        auto played = installer::install_and_play();
        ASSERT_TRUE(played) << played.error().text << "\n" << server->errors();
        ASSERT_TRUE(fs::exists(instance() / "played.txt")) << "the game did not run";
    }

    fs::path instance() const { return temp.path / "appdata" / ".ProyectByQuorvelLauncher" / "Pack"; }
    std::string served(const std::string& version) const {
        return read_bytes(out / "packs" / "Pack" / version / "primermod.zip");
    }

    Files installed() const {
        Files files = tree_of(instance());
        for (const auto& own :
             {std::string("act.zip"), std::string("played.txt"), std::string(installer::instance_lock_name)})
            files.erase(own);
        return files;
    }
    Files expected(const std::string& version) const {
        Files files = tree_of(site_folder.version_folder(version));
        files["minecraft/versioncl.txt"] = version;
        return files;
    }

    TempFolder temp;
    SiteFolder site_folder{temp.path / "site"};
    fs::path out = temp.path / "out";
    std::optional<WebServer> server;
    std::optional<CuttingProxy> proxy;
    ConsoleCapture capture;
};

TEST_P(WebServers, FirstInstallAndUpdateOfABuiltSite) {
    play("key-1.0");
    EXPECT_EQ(installed(), expected("1.0"));
    EXPECT_TRUE(read_bytes(instance() / "act.zip") == served("1.0"));
    play("key-1.1");
    EXPECT_EQ(installed(), expected("1.1"));
    EXPECT_FALSE(fs::exists(instance() / "minecraft/mods/gone.jar"));
}

TEST_P(WebServers, ADownloadCutHalfWayIsTakenUpToTheSameBytes) {
    const std::string archive = served("1.0");
    proxy->cut_next_after(archive.size() / 2);
    play("key-1.0");
    EXPECT_TRUE(read_bytes(instance() / "act.zip") == archive);
    EXPECT_EQ(installed(), expected("1.0"));
    // Two connections: the cut one, and one that carried the rest only (a range), not the whole.
    const auto connections = proxy->bytes_from_server();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_GE(connections[0], archive.size() / 2);
    EXPECT_LT(connections[1], archive.size() * 3 / 4);
}

TEST_P(WebServers, ARangeOfAnotherFileIsAnsweredWholeAndInstalled) {
    // A part left by a run against a file since replaced: the server sends the whole new file.
    const std::string archive = served("1.0");
    fs::create_directories(instance());
    write_bytes(instance() / std::string(installer::partial_archive_name), noise(archive.size() / 2, 9));
    auto profile = profile::read_profile(read_bytes(out / "launchs" / "key-1.0.json"));
    ASSERT_TRUE(profile);
    write_bytes(instance() / std::string(installer::partial_source_name),
                installer::kept_download_text({profile->modpack.web + "primermod.zip", "\"an-older-file\""}));
    play("key-1.0");
    EXPECT_TRUE(read_bytes(instance() / "act.zip") == archive);
    EXPECT_EQ(installed(), expected("1.0"));
    const auto connections = proxy->bytes_from_server();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_GE(connections[0], archive.size());
}

INSTANTIATE_TEST_SUITE_P(Debian, WebServers,
                         ::testing::Values(ServerSetup{WebServerKind::nginx, WebServerConfig::tests},
                                           ServerSetup{WebServerKind::caddy, WebServerConfig::tests},
                                           ServerSetup{WebServerKind::nginx, WebServerConfig::printed}),
                         [](const auto& info) { return name_of(info.param); });

}  // namespace
}  // namespace quorvel::test
