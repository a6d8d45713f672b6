/*
 * Checks, case by case, what build_site refuses or warns about in a site folder made by
 * SiteFolder. Each RuleCase lays down version folders and lets the fixture write site.json. Its
 * edit then rewrites that JSON before the build goes into a fresh out folder. A refusal must carry
 * every listed text, must not carry the not_said text, and must leave out absent. A success must
 * give either no warning or exactly one holding every listed text, and each listed key's profile
 * under out/launchs must name the expected instance folder.
 */
#include <functional>

#include "build_site.hpp"
#include "profile/read_profile.hpp"
#include "site_fixture.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Each case makes the fixture's site ("Pack", one key per version), changes its files or its
// site.json, and builds: a refusal must name what is wrong, before anything is written; a build
// that goes through must warn with the texts given, and its keys' profiles name their folders.
struct RuleCase {
    std::string name;
    // Called first, on an empty SiteFolder; versions added later count as newer, and the key of
    // the last one added gets the plain instance folder.
    std::function<void(SiteFolder&)> versions;
    // Runs after the fixture has written site.json, on its parsed copy; it also gets the site
    // root, so it can add files such as a static folder beside the definition.
    std::function<void(const fs::path& site, json& definition)> edit;
    std::vector<std::string> refusal;            // texts the error holds; empty: the build succeeds
    std::vector<std::string> warnings;           // texts the one warning holds; empty: no warning
    std::map<std::string, std::string> folders;  // key -> the instance folder its profile names
    std::string not_said = "";                   // a text no message may hold
};

// The fixture writes exactly one instance, so the first entry is "Pack" unless an edit renamed it.
json& instance_of(json& definition) { return definition["instances"][0]; }
// Returns the key pinned to version by reference, so an edit changes it in place; a version with
// no key throws, which fails the test instead of silently editing nothing.
json& key_of(json& definition, const std::string& version) {
    for (auto& key : instance_of(definition)["keys"])
        if (key["version"] == version) return key;
    throw std::logic_error("no key for " + version);
}

void one_version(SiteFolder& s, const Files& files) { s.add_version("1.0", files); }
// Captures files by value: the lambda is stored in a RuleCase and called after the argument has
// gone.
auto single(const Files& files) {
    return [files](SiteFolder& s) { one_version(s, files); };
}
void no_edit(const fs::path&, json&) {}

TEST(SiteRules, TheBuildRefusesOrWarnsAboutWhatWouldBreakPlayersNamingIt) {
    // One ordinary mod file, for cases whose fault lies in site.json rather than in a version's
    // files.
    const Files two_mods{{"minecraft/mods/a.jar", "a"}};
    // Adds 1.0 before 1.1, so 1.1 is the newest; the keys' expected folders below rely on that
    // order.
    auto two_versions = [](const Files& first, const Files& second) {
        return [first, second](SiteFolder& s) {
            s.add_version("1.0", first);
            s.add_version("1.1", second);
        };
    };
    // Fields go in RuleCase's order, so a case that needs not_said after a refusal fills warnings
    // and folders with {}.
    const std::vector<RuleCase> cases{
        // Names Windows cannot create, in any case and with any extension.
        {"a device name", single({{"minecraft/aux", "x"}}), no_edit, {"minecraft/aux: the device name \"aux\""}},
        {"a device name in capitals with an extension",
         single({{"minecraft/AUX.TXT", "x"}}),
         no_edit,
         {"minecraft/AUX.TXT: the device name \"AUX\""}},
        {"a device-named folder", single({{"con/a.txt", "x"}}), no_edit, {"versions/1.0/con: the device name \"con\""}},
        {"nul with an extension", single({{"minecraft/mods/nul.jar", "x"}}), no_edit, {"nul.jar: the device name"}},
        {"a port name", single({{"minecraft/com1.txt", "x"}}), no_edit, {"com1.txt: the device name \"com1\""}},
        {"a name ending in a blank",
         single({{"minecraft/trail.cfg ", "x"}}),
         no_edit,
         {"minecraft/trail.cfg : a name ending in a blank"}},
        {"a name ending in a dot", single({{"minecraft/x.", "x"}}), no_edit, {"minecraft/x.: a name ending in a dot"}},
        {"two folders differing only in case",
         single({{"minecraft/Mods/a.jar", "a"}, {"minecraft/mods/b.jar", "b"}}),
         no_edit,
         {"version 1.0 has names that differ only in case, which Windows takes for one:",
          "\n  minecraft/Mods and minecraft/mods"}},
        {"a folder renamed only in case by a later version",
         two_versions({{"minecraft/Mods/a.jar", "a"}}, {{"minecraft/mods/a.jar", "a"}}),
         no_edit,
         {"version 1.1 has names that differ only in case", "minecraft/Mods/a.jar and minecraft/mods/a.jar"}},

        // site.json's values the page or the launcher could not use.
        {"a colour that is not #rrggbb",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["color"] = "#d9480"; },
         {"instance \"Pack\": the color \"#d9480\" must be written #rrggbb"}},
        {"a background on the host that the static folder lacks",
         single(two_mods),
         [](const fs::path& site, json& d) {
             // Makes the static folder exist with some other file in it, so the refusal is about
             // the missing pack.mp4 and not about a missing folder.
             write_bytes(site / "static" / "backgrounds" / "other.mp4", "v");
             d["static"] = "static";
             // A background beginning with / must be found in the static folder named on the
             // previous line, and pack.mp4 is not there.
             instance_of(d)["background"] = "/backgrounds/pack.mp4";
         },
         {"the background \"/backgrounds/pack.mp4\" is not a file of the static folder", "players would see none"}},
        {"a background on the host without a static folder",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["background"] = "/backgrounds/pack.mp4"; },
         {"site.json names no \"static\" folder"}},
        {"an http background",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["background"] = "http://cdn.example/bg.mp4"; },
         {"the background \"http://cdn.example/bg.mp4\"", "never loads http"}},
        {"a static file where the profiles' folder goes",
         single(two_mods),
         [](const fs::path& site, json& d) {
             // The build writes the keys' profiles under launchs/ (read back at the end of the
             // loop), so a static file of that name stands in its way.
             write_bytes(site / "static" / "launchs", "x");
             d["static"] = "static";
         },
         {"static files stand where the build writes:\n  launchs: the build writes the folder launchs/"}},
        {"a static folder where a version's file goes",
         single(two_mods),
         [](const fs::path& site, json& d) {
             // Writing x inside files.txt makes files.txt a folder, while the build writes
             // packs/Pack/1.0/files.txt as a file, so the two cannot both exist.
             write_bytes(site / "static" / "packs" / "Pack" / "1.0" / "files.txt" / "x", "x");
             d["static"] = "static";
         },
         {"packs/Pack/1.0/files.txt/x: the build writes the file packs/Pack/1.0/files.txt"}},
        {"an instance name with a character Windows refuses",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["instance"] = "Trail|Pack"; },
         {"instance \"Trail|Pack\": it has the character | (not allowed in a file name on Windows)"},
         {},
         {},
         "%7C"},
        // Names the launcher keeps in the instance folder for itself: a modpack file there would be
        // skipped (the archive being unpacked, the lock) or removed (an unfinished download, a
        // temporary file left by a write).
        {"a file named like the launcher's archive",
         single({{"act.zip", "x"}}),
         no_edit,
         {"versions/1.0/act.zip: the launcher keeps a file of this name in the instance folder for itself"}},
        {"a folder named like the launcher's lock, in capitals",
         single({{".QUORVEL-PLAY.LOCK/a.txt", "x"}}),
         no_edit,
         {"versions/1.0/.QUORVEL-PLAY.LOCK: the launcher keeps a file of this name"}},
        {"a file named like an unfinished download",
         single({{".quorvel-download.partial", "x"}}),
         no_edit,
         {".quorvel-download.partial: the launcher keeps a file of this name"}},
        {"a file named like a temporary file the launcher left",
         single({{"minecraft/mods/.quorvel-2147483646-0.part", "x"}}),
         no_edit,
         {"minecraft/mods/.quorvel-2147483646-0.part: the launcher takes this name for a temporary file it left"}},
        {"the game's folder given as a file",
         single({{"minecraft", "x"}}),
         no_edit,
         {"minecraft is a file; it must be the game's folder, which holds the version marker"}},
        // The launcher's own refusals, with the text its players would see.
        {"an instance name with a NUL byte",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["instance"] = std::string("Trail\0Pack", 10); },
         {"the launcher refuses it: El nombre de la instancia contiene un carácter nulo"}},
        {"an instance name leading out of the install root",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["instance"] = "packs\\..\\..\\Other"; },
         {"the launcher refuses it: El nombre de la instancia no es una carpeta válida"}},
        {"a web address whose folder holds an encoded NUL byte",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["web"] = "https://content.example/packs/a%00b/"; },
         {"has a path part that cannot be a folder (\"a%00b\")"}},
        {"a web address whose folder holds an encoded |",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["web"] = "/packs/a%7Cb/"; },
         {"has a path part that cannot be a folder (\"a%7Cb\")"}},
        {"a web address naming no host",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["web"] = "https:///packs/"; },
         {"has no host"}},
        {"an instance named like a device",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["instance"] = "Aux"; },
         {"instance \"Aux\": it has the device name \"Aux\""}},
        {"web given on a version",
         single(two_mods),
         [](const fs::path&, json& d) { instance_of(d)["versions"][0]["web"] = "/packs/x/"; },
         {"instance \"Pack\", a version: \"web\" belongs on the instance"},
         {},
         {},
         "unknown member"},

        // A key pinned to an older version.
        {"an older key gets a folder of its own",
         two_versions({{"minecraft/a.txt", "a"}}, {{"minecraft/a.txt", "a"}, {"minecraft/new.txt", "n"}}),
         no_edit,
         {},
         {},
         {{"key-1.0", "Pack 1.0"}, {"key-1.1", "Pack"}}},
        {"an older key sharing the folder is warned of what a move back leaves",
         [](SiteFolder& s) {
             // same.txt is unchanged in 1.1, so 1.1's update does not carry it; 1.2 changes it.
             s.add_version("1.0", {{"minecraft/a.txt", "a"}, {"minecraft/same.txt", "s"}});
             // Only a.txt changes from 1.0 to 1.1.
             s.add_version("1.1", {{"minecraft/a.txt", "b"}, {"minecraft/same.txt", "s"}});
             // Against 1.1, new.txt is added and same.txt is changed; these are the two lines the
             // warning must list for a player moved back from 1.2 to 1.1 in the shared folder.
             s.add_version("1.2", {{"minecraft/a.txt", "b"}, {"minecraft/same.txt", "S"}, {"minecraft/new.txt", "n"}});
         },
         [](const fs::path&, json& d) { key_of(d, "1.1")["share_instance"] = true; },
         {},
         {"the key \"key-1.1\" (version 1.1) shares the instance folder \"Pack\" with newer versions",
          "\n  minecraft/new.txt (not in 1.1)", "\n  minecraft/same.txt (the newer version's content)",
          "Drop \"share_instance\""},
         {{"key-1.0", "Pack 1.0"}, {"key-1.1", "Pack"}, {"key-1.2", "Pack"}}},
        {"an older key sharing a folder a move back leaves clean",
         two_versions({{"minecraft/a.txt", "a"}, {"minecraft/gone.txt", "g"}}, {{"minecraft/a.txt", "b"}}),
         [](const fs::path&, json& d) { key_of(d, "1.0")["share_instance"] = true; },
         {},
         {},
         {{"key-1.0", "Pack"}}},
        {"an older key's own folder that Windows refuses",
         [](SiteFolder& s) {
             // "1." is older than "2", so its key gets the folder "Pack 1.", whose trailing dot
             // Windows refuses; the empty file sets still get mc.exe from game().
             s.add_version("1.", {});
             s.add_version("2", {});
         },
         no_edit,
         {"key \"key-1.\": its instance folder \"Pack 1.\" cannot be used: it has a name ending in a dot"}},
        {"an older key's own folder that another instance uses",
         two_versions({}, {}),
         [](const fs::path&, json& d) {
             // Copies Pack's instance, versions and all, so the second instance is complete apart
             // from the members changed below.
             json other = instance_of(d);
             // Differs from key-1.0's own folder "Pack 1.0" only in case, and the build must
             // refuse the pair as one folder.
             other["instance"] = "pack 1.0";
             // A web address of its own, so the clash the refusal names is the folder.
             other["web"] = "/other/";
             // A single key, named other as the expected message quotes, with no version.
             other["keys"] = json::array({{{"key", "other"}}});
             d["instances"].push_back(other);
         },
         {"instance \"pack 1.0\", key \"other\" installs into the folder \"pack 1.0\", which the instance \"Pack\" "
          "uses too"}},
    };
    // Each case gets its own temporary folder, so files and output from one case never reach the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        SiteFolder s{temp.path / "site"};
        c.versions(s);
        // The fixture writes site.json first; the edit then works on its parsed copy, which is
        // written back over it before the build.
        s.write();
        json definition = json::parse(read_bytes(s.path() / "site.json"));
        c.edit(s.path(), definition);
        write_bytes(s.path() / "site.json", definition.dump(2));

        // Not created here, so after a refusal its absence shows the build wrote nothing.
        const fs::path out = temp.path / "out";
        auto built =
            site::build_site({.site = s.path(), .out = out, .content_host = "", .method = zip::Method::stored});
        if (!c.refusal.empty()) {
            // On failure ASSERT returns from the whole test and skips the later cases, because
            // error() below needs a refused result.
            ASSERT_FALSE(built);
            for (const auto& text : c.refusal)
                EXPECT_NE(built.error().text.find(text), std::string::npos) << built.error().text;
            // not_said catches a message that holds the right text next to a wrong one, such as
            // the percent-encoded form of | or an unknown-member complaint.
            if (!c.not_said.empty()) {
                EXPECT_EQ(built.error().text.find(c.not_said), std::string::npos);
            }
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        // The streamed error() is evaluated only when the assertion fails, that is, only when
        // built holds an error.
        ASSERT_TRUE(built) << built.error().text;
        if (c.warnings.empty()) {
            // Likewise, front() runs only on failure, when at least one warning exists.
            EXPECT_TRUE(built->warnings.empty()) << built->warnings.front();
        } else {
            // Exactly one warning, and every listed text must be found in that same message.
            ASSERT_EQ(built->warnings.size(), 1u);
            for (const auto& text : c.warnings)
                EXPECT_NE(built->warnings[0].find(text), std::string::npos) << built->warnings[0];
        }
        for (const auto& [key, folder] : c.folders) {
            // Each key's profile is read from out/launchs/<key>.json and parsed by read_profile.
            auto profile = profile::read_profile(read_bytes(out / "launchs" / (key + ".json")));
            ASSERT_TRUE(profile) << profile.error().text;
            // launcher.instance is the folder name, for example "Pack 1.0" for a key pinned to an
            // older version that does not share.
            EXPECT_EQ(profile->launcher.instance, folder) << key;
        }
    }
}

}  // namespace
}  // namespace quorvel::test
