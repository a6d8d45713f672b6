#include <cstdlib>
#include <stdexcept>

#include "build_site.hpp"
#include "certificates.hpp"
#include "http/http_client.hpp"
#include "installer/install_and_play.hpp"
#include "installer/install_location.hpp"
#include "profile/current_profile.hpp"
#include "profile/read_profile.hpp"
#include "runtime/main_window.hpp"
#include "serve_site.hpp"
#include "served_certificates.hpp"
#include "site_fixture.hpp"
#include "support/console_capture.hpp"
#include "support/recording_window.hpp"
#include "support/trusted_client.hpp"

namespace quorvel::test {
namespace {

// The launcher's own install path against a built site served by `quorvel-site serve`'s server.
class InstallFromSite : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(out);
        auto started = site::SiteServer::start(out, 0, served_certificates(), [this](const std::string& line) {
            std::lock_guard lock(log_mutex);
            log.push_back(line);
        });
        ASSERT_TRUE(started) << started.error().text;
        server = std::move(*started);
        setenv("APPDATA", (temp.path / "appdata").c_str(), 1);
        main_window().set(std::make_shared<RecordingWindow>());
    }

    void TearDown() override {
        main_window().set(nullptr);
        unsetenv("APPDATA");
    }

    void build_site() {
        auto built = site::build_site({.site = site_folder.path(),
                                       .out = out,
                                       .content_host = "localhost:" + std::to_string(server->port()),
                                       .method = zip::Method::zstd});
        ASSERT_TRUE(built) << built.error().text;
    }

    /// Loads the key's built profile the way the launcher reads it, then plays.
    void play(const std::string& key, const std::string& folder = "Pack") {
        auto profile = profile::read_profile(read_bytes(out / "launchs" / (key + ".json")));
        ASSERT_TRUE(profile) << profile.error().text;
        profile::current_profile().instance.set(profile->launcher.instance);
        profile::current_profile().web.set(profile->modpack.web);
        profile::current_profile().version.set(profile->modpack.version);
        ASSERT_EQ(profile->launcher.instance, folder);
        fs::remove(instance(folder) / "played.txt");
        auto played = installer::install_and_play();
        ASSERT_TRUE(played) << played.error().text;
        ASSERT_TRUE(fs::exists(instance(folder) / "played.txt")) << "the game did not run";
    }

    fs::path instance(const std::string& folder = "Pack") const {
        return temp.path / "appdata" / ".ProyectByQuorvelLauncher" / folder;
    }

    /// The installed files as a player's folder holds them, without the launcher's and the game's own.
    Files installed(const std::string& folder = "Pack") const {
        Files files = tree_of(instance(folder));
        files.erase("act.zip");
        files.erase("played.txt");
        files.erase(std::string(installer::instance_lock_name));  // the launcher's own, held while it plays
        return files;
    }

    /// A version's tree as the build must deliver it: its files plus the marker.
    Files expected(const std::string& version) const {
        Files files = tree_of(site_folder.version_folder(version));
        files["minecraft/versioncl.txt"] = version;
        return files;
    }

    std::vector<std::string> requests() {
        std::lock_guard lock(log_mutex);
        return log;
    }

    TempFolder temp;
    SiteFolder site_folder = [this] {
        SiteFolder folder{temp.path / "site"};
        folder.share_instance = true;  // these tests follow one folder through its updates
        return folder;
    }();
    fs::path out = temp.path / "out";
    std::unique_ptr<site::SiteServer> server;
    std::mutex log_mutex;
    std::vector<std::string> log;
    test::ConsoleCapture capture;
};

TEST_F(InstallFromSite, ALaterVersionUpdatesTheInstallRemovingWhatItDropped) {
    site_folder.add_version("1.0", {{"minecraft/mods/a.jar", "a1"},
                                    {"minecraft/mods/gone.jar", "g"},
                                    {"minecraft/config/old.cfg", "o"},
                                    {"minecraft/options.txt", "keep"}});
    site_folder.add_version(
        "1.1", {{"minecraft/mods/a.jar", "a2"}, {"minecraft/mods/b.jar", "b"}, {"minecraft/options.txt", "keep"}});
    site_folder.write();
    build_site();

    play("key-1.0");
    EXPECT_EQ(installed(), expected("1.0"));
    play("key-1.1");
    EXPECT_EQ(installed(), expected("1.1"));
    EXPECT_FALSE(fs::exists(instance() / "minecraft/mods/gone.jar"));
    EXPECT_EQ(read_bytes(instance() / "minecraft/versioncl.txt"), "1.1");

    const std::string base = "GET /packs/Pack/";
    const std::vector<std::string> served{base + "1.0/primermod.zip 200", base + "1.1/files.txt 200",
                                          base + "1.1/actualizarmodpack.zip 200"};
    EXPECT_EQ(requests(), served);
    // The padding lines name nothing; the update goes on past them.
    const auto err = capture.err_lines();
    EXPECT_EQ(std::count_if(err.begin(), err.end(),
                            [](const std::string& l) { return l.find("quorvel-sin-archivo") != std::string::npos; }),
              3);
}

TEST_F(InstallFromSite, ThreeVersionsUpdateStraightToTheThirdFromEitherEarlierOne) {
    site_folder.add_version("1", {{"minecraft/a.txt", "1"}, {"minecraft/only1.txt", "x"}, {"minecraft/same.txt", "s"}});
    site_folder.add_version("2", {{"minecraft/a.txt", "2"},
                                  {"minecraft/only2.txt", "y"},
                                  {"minecraft/same.txt", "s"},
                                  {"minecraft/back.txt", "2"}});
    site_folder.add_version("3", {{"minecraft/a.txt", "1"}, {"minecraft/same.txt", "s"}, {"minecraft/back.txt", "3"}});
    site_folder.write();
    build_site();

    play("key-1");
    EXPECT_EQ(installed(), expected("1"));
    play("key-3");
    EXPECT_EQ(installed(), expected("3"));

    // From the second version too: a.txt is back to the first's content, which a player on the
    // second version lacks, so the third's update must carry it.
    play("key-2");
    EXPECT_EQ(installed(), expected("2"));
    play("key-3");
    EXPECT_EQ(installed(), expected("3"));
}

// Played after the newer version, a key pinned to an older one must not lay its tree over the
// newer one's (which would leave the newer files behind under the older version's marker): by
// default it installs into a folder of its own.
TEST_F(InstallFromSite, AKeyPinnedToAnOlderVersionInstallsBesideTheNewerOneNotOverIt) {
    site_folder.share_instance = false;
    site_folder.add_version("1.0", {{"minecraft/mods/a.jar", "a1"}});
    site_folder.add_version("1.1", {{"minecraft/mods/a.jar", "a1"}, {"minecraft/mods/new.jar", "n"}});
    site_folder.write();
    build_site();

    play("key-1.1");
    EXPECT_EQ(installed(), expected("1.1"));
    play("key-1.0", "Pack 1.0");
    EXPECT_EQ(installed("Pack 1.0"), expected("1.0"));
    EXPECT_EQ(installed(), expected("1.1"));  // the newer install is untouched
}

}  // namespace
}  // namespace quorvel::test
