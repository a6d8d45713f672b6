/*
 * Checks that check_site reports each key and each version's update from a site folder without
 * writing OUT, and that it refuses what the build refuses. One site with versions 1.0 and 1.1 is
 * checked three times: as written, after adding a static folder and a shared key, and after
 * setting an invalid color.
 */
#include "check_site.hpp"
#include "site_fixture.hpp"

namespace quorvel::test {
namespace {

TEST(CheckSite, ReportsEachKeysFolderAndEachVersionsUpdateWithoutWritingAnything) {
    TempFolder temp;
    SiteFolder site{temp.path / "site"};
    site.add_version("1.0", {{"minecraft/a.txt", "aaaa"}, {"minecraft/old.txt", "o"}});
    site.add_version("1.1", {{"minecraft/a.txt", "bbbb"}, {"minecraft/new.txt", "nn"}});
    site.write();

    // The empty second argument is the content host, passed the same way as the build's
    // content_host.
    auto report = site::check_site(site.path(), "");
    ASSERT_TRUE(report) << report.error().text;
    // Without share_instance, the older key gets its own folder, "Pack 1.0", and the newest
    // version uses "Pack".
    EXPECT_EQ(report->keys, (std::vector<std::string>{
                                "key \"key-1.0\": version 1.0, profile https://content.example/launchs/key-1.0.json, "
                                "instance folder \"Pack 1.0\"",
                                "key \"key-1.1\": version 1.1, profile https://content.example/launchs/key-1.1.json, "
                                "instance folder \"Pack\"",
                            }));
    // Sizes are counted before compression. Version 1.0 holds mc.exe plus 4 + 1 bytes. Version 1.1
    // holds mc.exe plus 4 + 2, and its update carries a.txt (4 B) and new.txt (2 B), which is 6 B.
    EXPECT_EQ(
        report->versions,
        (std::vector<std::string>{
            "instance \"Pack\", version 1.0 at https://content.example/packs/Pack/1.0/: primermod.zip 3 files, " +
                std::to_string(game().size() + 5) + " B before compression; its update adds or changes 3 files (" +
                std::to_string(game().size() + 5) + " B): mc.exe, minecraft/a.txt, minecraft/old.txt; removes nothing",
            "instance \"Pack\", version 1.1 at https://content.example/packs/Pack/1.1/: primermod.zip 3 files, " +
                std::to_string(game().size() + 6) +
                " B before compression; its update adds or changes 2 files (6 B): minecraft/a.txt, "
                "minecraft/new.txt; removes 1 file: minecraft/old.txt",
        }));
    // The page's two fixed addresses on the content host, missing without a static folder.
    ASSERT_EQ(report->warnings.size(), 2u);
    EXPECT_TRUE(report->warnings[0].starts_with("the static folder has no backgrounds/bypass.mp4"));
    EXPECT_TRUE(report->warnings[1].starts_with("the static folder has no QuorvelLauncher"));
    // The check must not create the output folder.
    EXPECT_FALSE(fs::exists(temp.path / "out"));

    // With both in static/, and a key sharing its folder, the one warning is the build's.
    auto definition = nlohmann::json::parse(read_bytes(site.path() / "site.json"));
    definition["static"] = "static";
    // Marks the first key, key-1.0, as sharing the instance folder with the newer version.
    definition["instances"][0]["keys"][0]["share_instance"] = true;
    write_bytes(site.path() / "site.json", definition.dump());
    write_bytes(site.path() / "static" / "backgrounds" / "bypass.mp4", "v");
    write_bytes(site.path() / "static" / "QuorvelLauncher" / "index.html", "<p>");
    report = site::check_site(site.path(), "");
    ASSERT_TRUE(report) << report.error().text;
    // A shared key reports the common "Pack" folder.
    EXPECT_EQ(report->keys[0],
              "key \"key-1.0\": version 1.0, profile https://content.example/launchs/key-1.0.json, instance folder "
              "\"Pack\" (shared with newer versions)");
    ASSERT_EQ(report->warnings.size(), 1u);
    // The remaining warning names files from a newer version that the shared older key's version
    // lacks, such as new.txt for 1.0.
    EXPECT_NE(report->warnings[0].find("\n  minecraft/new.txt (not in 1.0)"), std::string::npos);

    // What the build refuses, check refuses with the same text.
    definition["instances"][0]["color"] = "#d9480";
    write_bytes(site.path() / "site.json", definition.dump());
    report = site::check_site(site.path(), "");
    ASSERT_FALSE(report);
    // "#d9480" has five hex digits, and the refusal quotes the value exactly as given.
    EXPECT_NE(report.error().text.find("the color \"#d9480\""), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
