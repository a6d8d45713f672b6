/*
 * Tests the site build from a fixture folder into OUT: the archive layout, per-version update
 * archives and clean-up lists, refusals, links and paths outside the site, identical output across
 * rebuilds, and what a rebuild keeps. entries_of unpacks a written archive into a list of name,
 * content and executable flag, which the tests compare whole. The BuildSite fixture holds a
 * temporary site folder and an output path, and its build() helper runs build_site over them.
 * Cases that need their own site and output make them in a fresh TempFolder inside their loop.
 */
#include <clocale>
#include <functional>
#include <optional>
#include <sstream>

#include "build_site.hpp"
#include "installer/zip_reader.hpp"
#include "profile/read_profile.hpp"
#include "site_fixture.hpp"

namespace quorvel::test {
namespace {

/// An archive's entries in order, each with its content and whether it is executable.
struct Entry {
    std::string name;
    std::string content;
    bool executable = false;
    // The defaulted comparison lets whole entry lists be compared with EXPECT_EQ.
    bool operator==(const Entry&) const = default;
};

// Reads entries until next() gives an empty header, collecting each entry's blocks until
// read_block() gives an empty block. An error fails the test and ends the reading, returning what
// was read so far.
std::vector<Entry> entries_of(const fs::path& archive) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::vector<Entry> entries;
    auto reader = installer::ZipReader::open(archive);
    EXPECT_TRUE(reader) << archive;
    if (!reader) return entries;
    while (true) {
        auto header = reader->next();
        EXPECT_TRUE(header) << header.error().text;
        // next() yields an error, an empty optional at the archive's end, or a header.
        if (!header || !*header) break;
        Entry entry{(*header)->name, "", (*header)->executable};
        while (true) {
            auto block = reader->read_block();
            EXPECT_TRUE(block) << block.error().text;
            if (!block || !*block) break;
            entry.content.append((*block)->data(), (*block)->size());
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> names_of(const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

// Filler lines that bring files.txt up to five lines. A version that removes two files lists those
// two and then padding_lines(3).
std::string padding_lines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "quorvel-sin-archivo\n";
    return lines;
}

class BuildSite : public ::testing::Test {
protected:
    Result<site::BuildReport> build(zip::Method method = zip::Method::deflate) {
        return site::build_site({.site = site.path(), .out = out, .content_host = "", .method = method});
    }
    // Instance "Pack" is the fixture's, so version "1.0" builds into out/packs/Pack/1.0.
    fs::path version_out(const std::string& version) const { return out / "packs" / "Pack" / version; }

    TempFolder temp;
    SiteFolder site{temp.path / "site"};
    fs::path out = temp.path / "out";
};

TEST_F(BuildSite, FirstVersionHoldsTheWholeTreeWithFoldersFirstAndTheMarkerLast) {
    // The empty minecraft/saves/.keep must still produce its folder entry and a zero-byte file
    // entry.
    site.add_version("1.0", {{"minecraft/mods/a.jar", "A"}, {"readme.txt", "hi"}, {"minecraft/saves/.keep", ""}});
    site.write();
    ASSERT_TRUE(build()) << build().error().text;

    // mc.exe comes first and is marked executable. Each folder comes before its contents, and the
    // version marker, holding the version text, comes last.
    const std::vector<Entry> expected{
        {"mc.exe", game(), true},        {"minecraft/", "", false},
        {"minecraft/mods/", "", false},  {"minecraft/mods/a.jar", "A", false},
        {"minecraft/saves/", "", false}, {"minecraft/saves/.keep", "", false},
        {"readme.txt", "hi", false},     {"minecraft/versioncl.txt", "1.0", false},
    };
    EXPECT_EQ(entries_of(version_out("1.0") / "primermod.zip"), expected);
    // With no earlier version listed, the update carries everything too.
    EXPECT_EQ(entries_of(version_out("1.0") / "actualizarmodpack.zip"), expected);
    // With nothing removed, the clean-up list is padding alone, five lines.
    EXPECT_EQ(read_bytes(version_out("1.0") / "files.txt"), padding_lines(5));

    auto profile = profile::read_profile(read_bytes(out / "launchs" / "key-1.0.json"));
    ASSERT_TRUE(profile) << profile.error().text;
    EXPECT_EQ(profile->launcher.instance, "Pack");
    EXPECT_EQ(profile->launcher.background, "https://content.example/bg.mp4");
    EXPECT_EQ(profile->modpack.version, "1.0");
    EXPECT_EQ(profile->modpack.web, "https://content.example/packs/Pack/1.0/");
    EXPECT_TRUE(profile->button.mode);
}

// Each case: two versions; what the second one's update archive and clean-up list hold, or the
// texts its refusal must name.
struct UpdateCase {
    std::string name;
    Files first;
    Files second;
    // Folder entries and minecraft/versioncl.txt are left out of this comparison.
    std::vector<std::string> update_files;  // besides the folders and the marker
    std::string cleanup;
    std::vector<std::string> refusal;  // texts the error must hold; empty when the build succeeds
};

TEST_F(BuildSite, UpdatesCarryWhatChangedAndListWhatWasRemoved) {
    const Files base{{"minecraft/a.txt", "a"}, {"minecraft/b.txt", "b"}, {"minecraft/c.txt", "c"}};
    Files many_more = base;
    // Six extra files, old1 to old6, so one case can remove five of them and another all six.
    for (int i = 1; i <= 6; ++i) many_more["minecraft/old" + std::to_string(i) + ".txt"] = "x";
    // Worked cases. Renaming c.txt to renamed.txt with the same content ships only renamed.txt and
    // lists c.txt plus four padding lines. Removing old1 to old5 fills all five lines with no
    // padding. Removing all six is refused because the list holds five.
    const std::vector<UpdateCase> cases{
        {"two removed files",
         base,
         {{"minecraft/a.txt", "a"}},
         {},
         "minecraft/b.txt\nminecraft/c.txt\n" + padding_lines(3),
         {}},
        {"a changed and an added file",
         base,
         {{"minecraft/a.txt", "A2"}, {"minecraft/b.txt", "b"}, {"minecraft/c.txt", "c"}, {"new/d.txt", "d"}},
         {"minecraft/a.txt", "new/d.txt"},
         padding_lines(5),
         {}},
        {"a renamed file",
         base,
         {{"minecraft/a.txt", "a"}, {"minecraft/b.txt", "b"}, {"minecraft/renamed.txt", "c"}},
         {"minecraft/renamed.txt"},
         "minecraft/c.txt\n" + padding_lines(4),
         {}},
        {"five removed files fill the list",
         many_more,
         {{"minecraft/old6.txt", "x"}, {"minecraft/a.txt", "a"}, {"minecraft/b.txt", "b"}, {"minecraft/c.txt", "c"}},
         {},
         "minecraft/old1.txt\nminecraft/old2.txt\nminecraft/old3.txt\nminecraft/old4.txt\nminecraft/old5.txt\n",
         {}},
        {"six removed files",
         many_more,
         base,
         {},
         "",
         {"removes 6 files", "minecraft/old1.txt", "minecraft/old6.txt", "holds five"}},
        {"a folder turned into a file",
         {{"data/x.txt", "x"}},
         {{"data", "d"}},
         {},
         "",
         {"cannot replace a folder with a file", "\n  data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp_case;
        SiteFolder s{temp_case.path / "site"};
        s.add_version("1.0", c.first);
        s.add_version("2.0", c.second);
        s.write();
        const fs::path case_out = temp_case.path / "out";
        auto built =
            site::build_site({.site = s.path(), .out = case_out, .content_host = "", .method = zip::Method::deflate});
        // A refused build must write no profiles: the launchs folder must not exist.
        if (!c.refusal.empty()) {
            ASSERT_FALSE(built);
            for (const auto& text : c.refusal)
                EXPECT_NE(built.error().text.find(text), std::string::npos) << built.error().text;
            EXPECT_FALSE(fs::exists(case_out / "launchs"));
            continue;
        }
        ASSERT_TRUE(built) << built.error().text;
        const fs::path second = case_out / "packs" / "Pack" / "2.0";
        EXPECT_EQ(read_bytes(second / "files.txt"), c.cleanup);
        // Keeps only file entries, dropping folders and the marker, so the list can be compared
        // with update_files.
        std::vector<std::string> files;
        for (const auto& e : entries_of(second / "actualizarmodpack.zip"))
            if (!e.name.ends_with("/") && e.name != "minecraft/versioncl.txt") files.push_back(e.name);
        EXPECT_EQ(files, c.update_files);
        // Whatever changed, the marker is the update archive's last entry.
        EXPECT_EQ(names_of(entries_of(second / "actualizarmodpack.zip")).back(), "minecraft/versioncl.txt");
    }
}

TEST_F(BuildSite, RefusesWhatTheLauncherCannotCarryNamingIt) {
    struct Case {
        std::string name;
        std::function<void(SiteFolder&)> make;
        std::string web;
        std::vector<std::string> refusal;
    };
    const std::vector<Case> cases{
        {"no mc.exe",
         [](SiteFolder& s) { s.add_version("1.0", {{"minecraft/a.txt", "a"}}, false); },
         "",
         {"mc.exe is missing"}},
        {"a link out of the folder",
         [](SiteFolder& s) {
             // An empty version still gets its folder, so a link can be planted in it.
             s.add_version("1.0", {});
             fs::create_symlink("/etc/passwd", s.version_folder("1.0") / "passwd");
         },
         "",
         {"passwd: a symbolic link"}},
        {"names Windows cannot make",
         [](SiteFolder& s) { s.add_version("1.0", {{"minecraft/..\\evil.txt", "x"}, {"minecraft/c:stream", "x"}}); },
         "",
         {"minecraft/..\\evil.txt: the character \\", "minecraft/c:stream: the character :"}},
        {"a control character in a name",
         [](SiteFolder& s) { s.add_version("1.0", {{"minecraft/line\nbreak.txt", "x"}}); },
         "",
         {"a control character"}},
        {"its own marker",
         [](SiteFolder& s) { s.add_version("1.0", {{"minecraft/versioncl.txt", "9"}}); },
         "",
         {"minecraft/versioncl.txt: the version marker is written by the build"}},
        {"a web address without its final slash",
         [](SiteFolder& s) { s.add_version("1.0", {}); },
         "https://cdn.example/pack",
         {"lacks its final \"/\""}},
        {"a web address that is not https",
         [](SiteFolder& s) { s.add_version("1.0", {}); },
         "http://cdn.example/pack/",
         {"is not an https address"}},
        {"a web address leaving its folder",
         [](SiteFolder& s) { s.add_version("1.0", {}); },
         "/packs/../../etc/",
         {"cannot be a folder"}},
    };
    // Each case builds into a fresh output path that must not exist after the refusal, so nothing
    // is left half-written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp_case;
        SiteFolder s{temp_case.path / "site"};
        c.make(s);
        // An empty web argument keeps the fixture's default address. The last three cases pass
        // addresses that lack the final slash, are not https, or climb out with "..".
        s.write(c.web);
        auto built = site::build_site(
            {.site = s.path(), .out = temp_case.path / "out", .content_host = "", .method = zip::Method::deflate});
        ASSERT_FALSE(built);
        for (const auto& text : c.refusal)
            EXPECT_NE(built.error().text.find(text), std::string::npos) << built.error().text;
        EXPECT_FALSE(fs::exists(temp_case.path / "out"));
    }
}

// Everything under the site's folders is uploaded, so the build reads nothing through a link and
// nothing outside the site: a maker's keys must never land in OUT. Each case plants a link or
// names a folder beside the site (where the maker's secrets stand in), then reads site.json back.
TEST_F(BuildSite, ReadsFoldersOnlyInsideTheSiteAndNeverThroughALinkNamingWhatItRefuses) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& site, const fs::path& secrets, nlohmann::json& definition)> make;
        std::vector<std::string> refusal;
    };
    // Returns a reference to the first version's folder field in the first instance, so a case can
    // rewrite where that version is read from.
    auto version_folder = [](nlohmann::json& definition) -> nlohmann::json& {
        return definition["instances"][0]["versions"][0]["folder"];
    };
    const std::vector<Case> cases{
        {"a static file linked to a secret key",
         [](const fs::path& site, const fs::path& secrets, nlohmann::json& definition) {
             write_bytes(site / "static" / "bg.txt", "background");
             fs::create_directories(site / "static" / "keys");
             fs::create_symlink(secrets / "id_ed25519", site / "static" / "keys" / "id_ed25519");
             fs::create_symlink(secrets / "gone", site / "static" / "dangling");
             definition["static"] = "static";
         },
         {"the static folder", "cannot be served as it is", "\n  static/keys/id_ed25519: a symbolic link",
          "\n  static/dangling: a symbolic link"}},
        {"a static folder linked to the secrets' folder",
         [](const fs::path& site, const fs::path& secrets, nlohmann::json& definition) {
             fs::create_directories(site / "static");
             fs::create_directory_symlink(secrets, site / "static" / "ssh");
             definition["static"] = "static";
         },
         {"\n  static/ssh: a symbolic link"}},
        {"the static folder itself a link out of the site",
         [](const fs::path& site, const fs::path& secrets, nlohmann::json& definition) {
             fs::create_directory_symlink(secrets, site / "static");
             definition["static"] = "static";
         },
         {"site.json: the static folder \"static\" lies outside the site folder"}},
        {"a static folder up and out of the site",
         [](const fs::path&, const fs::path&, nlohmann::json& definition) { definition["static"] = "../secrets"; },
         {"site.json: the static folder \"../secrets\" lies outside the site folder"}},
        {"an absolute static folder",
         [](const fs::path&, const fs::path& secrets, nlohmann::json& definition) {
             definition["static"] = secrets.string();
         },
         {"lies outside the site folder"}},
        {"a version folder up and out of the site",
         [&](const fs::path& site, const fs::path&, nlohmann::json& definition) {
             // Moves the version beside the site, then points site.json at it through "../", which
             // must be refused even though the folder exists.
             fs::rename(site / "versions" / "1.0", site.parent_path() / "elsewhere");
             version_folder(definition) = "../elsewhere";
         },
         {"instance \"Pack\", a version: the folder \"../elsewhere\" lies outside the site folder"}},
        {"a version folder linked out of the site",
         [&](const fs::path& site, const fs::path&, nlohmann::json& definition) {
             fs::rename(site / "versions" / "1.0", site.parent_path() / "elsewhere");
             // Here site.json is left alone. The version folder's own path becomes a link that
             // leads out of the site.
             fs::create_directory_symlink(site.parent_path() / "elsewhere", site / "versions" / "1.0");
             (void)definition;
         },
         {"the folder \"versions/1.0\" lies outside the site folder"}},
        {"a link inside a version, named from the site",
         [](const fs::path& site, const fs::path& secrets, nlohmann::json&) {
             fs::create_symlink(secrets / "id_ed25519", site / "versions" / "1.0" / "minecraft" / "key");
         },
         {"\n  versions/1.0/minecraft/key: a symbolic link"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp_case;
        const fs::path secrets = temp_case.path / "secrets";
        // The secrets folder sits beside the site, inside the same temporary folder, so every case
        // has a real target outside the site.
        write_bytes(secrets / "id_ed25519", "SECRET KEY");
        SiteFolder s{temp_case.path / "site"};
        s.add_version("1.0", {{"minecraft/a.txt", "a"}});
        s.write();
        // Each case edits the definition the fixture wrote and writes it back before building.
        auto definition = nlohmann::json::parse(read_bytes(s.path() / "site.json"));
        c.make(s.path(), secrets, definition);
        write_bytes(s.path() / "site.json", definition.dump(2));

        const fs::path case_out = temp_case.path / "out";
        auto built =
            site::build_site({.site = s.path(), .out = case_out, .content_host = "", .method = zip::Method::deflate});
        ASSERT_FALSE(built);
        for (const auto& text : c.refusal)
            EXPECT_NE(built.error().text.find(text), std::string::npos) << built.error().text;
        // No case may create OUT at all.
        EXPECT_FALSE(fs::exists(case_out));
    }

    // A plain static folder inside the site, however its path is written, is served as it is.
    site.add_version("1.0", {});
    site.write();
    auto definition = nlohmann::json::parse(read_bytes(site.path() / "site.json"));
    // The path climbs into assets and back out to static. It names a folder inside the site, so it
    // is accepted.
    definition["static"] = "./assets/../static";
    write_bytes(site.path() / "site.json", definition.dump(2));
    // The explicit length 7 keeps the leading NUL byte, which the literal alone would end at.
    write_bytes(site.path() / "static" / "backgrounds" / "bg.mp4", std::string("\0\x01video", 7));
    write_bytes(site.path() / "static" / "robots.txt", "User-agent: *\n");
    fs::create_directories(site.path() / "assets");

    ASSERT_TRUE(build()) << build().error().text;
    // The static folder's contents land at OUT's top level, byte for byte.
    EXPECT_EQ(read_bytes(out / "backgrounds" / "bg.mp4"), std::string("\0\x01video", 7));
    EXPECT_EQ(read_bytes(out / "robots.txt"), "User-agent: *\n");
}

TEST_F(BuildSite, SameInputGivesByteIdenticalOutputInEveryCompression) {
    site.add_version("1.0", {{"minecraft/a.txt", std::string(5000, 'a')}, {"b.bin", "\x01\x02"}});
    site.add_version("1.1", {{"minecraft/a.txt", std::string(6000, 'b')}});
    site.write();
    for (auto method : {zip::Method::deflate, zip::Method::stored, zip::Method::bzip2, zip::Method::zstd}) {
        SCOPED_TRACE(static_cast<int>(method));
        ASSERT_TRUE(build(method));
        const Files first = tree_of(out);
        // Moves b.bin's modification time five hours back. A matching tree after the rebuild shows
        // that file times do not reach the output.
        fs::last_write_time(site.version_folder("1.0") / "b.bin",
                            fs::file_time_type::clock::now() - std::chrono::hours(5));
        ASSERT_TRUE(build(method));  // over the earlier build
        EXPECT_EQ(tree_of(out), first);
        const auto entries = entries_of(version_out("1.1") / "primermod.zip");
        // Version 1.1's full archive holds mc.exe, minecraft/, minecraft/a.txt and the marker, so
        // the content file is at index 2.
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_EQ(entries[2], (Entry{"minecraft/a.txt", std::string(6000, 'b'), false}));
    }
}

// A launcher release put into OUT by hand is served from there: a rebuild removes only what the
// earlier build wrote (a version dropped from the site included), keeps and names the rest, and
// refuses to write over a file it did not write.
TEST_F(BuildSite, ARebuildRemovesOnlyWhatTheEarlierBuildWroteAndKeepsTheRest) {
    site.add_version("1.0", {});
    site.add_version("1.1", {});
    site.write();
    ASSERT_TRUE(build());
    // Files put into OUT after the build are not in its record, so the rebuild must keep them.
    write_bytes(out / "launcher" / "update.json", "{}");
    write_bytes(out / "launcher" / "quorvel-launcher_1.5.0_amd64.deb", "package");

    TempFolder later;
    SiteFolder next{later.path / "site"};
    next.add_version("1.1", {});
    next.write();
    auto rebuilt =
        site::build_site({.site = next.path(), .out = out, .content_host = "", .method = zip::Method::deflate});
    ASSERT_TRUE(rebuilt) << rebuilt.error().text;
    // kept names the kept files relative to OUT, in sorted order.
    EXPECT_EQ(rebuilt->kept,
              (std::vector<std::string>{"launcher/quorvel-launcher_1.5.0_amd64.deb", "launcher/update.json"}));
    EXPECT_EQ(read_bytes(out / "launcher" / "update.json"), "{}");
    // Version 1.0 is gone from the new site, so its pack folder and its key's profile are removed.
    EXPECT_FALSE(fs::exists(out / "packs" / "Pack" / "1.0"));
    EXPECT_FALSE(fs::exists(out / "launchs" / "key-1.0.json"));
    EXPECT_TRUE(fs::exists(out / "launchs" / "key-1.1.json"));

    write_bytes(out / "launchs" / "key-1.1.json", "hand-made");
    // Overwrites the build record so that it names only update.json. key-1.1.json then counts as a
    // file the build did not write, and the build must refuse to replace it.
    write_bytes(out / site::build_record_name, "launcher/update.json\n");
    auto refused =
        site::build_site({.site = next.path(), .out = out, .content_host = "", .method = zip::Method::deflate});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text.find("\n  launchs/key-1.1.json: the build writes a file of the same path"),
              std::string::npos)
        << refused.error().text;
    // The refusal comes before any removal: the hand-made file and the recorded update.json both
    // stay.
    EXPECT_EQ(read_bytes(out / "launchs" / "key-1.1.json"), "hand-made");
    EXPECT_TRUE(fs::exists(out / "launcher" / "update.json"));
}

// A big file takes seconds to compress: the build names it first, and every file as it lands,
// whether or not its output is a terminal.
TEST_F(BuildSite, NamesABigFileBeforeCompressingItAndEachFileAsItIsWritten) {
    // 8 << 20 bytes is 8388608, printed as "8.00 MiB". The small a.txt gets no "compressing" line.
    site.add_version("1.0", {{"minecraft/mods/big.jar", std::string(8 << 20, 'b')}, {"minecraft/a.txt", "a"}});
    site.write();
    std::ostringstream printed;
    // Sends std::cout into a string stream and restores it before any assertion, so later output
    // goes to the real stream again.
    auto* previous = std::cout.rdbuf(printed.rdbuf());
    auto built = build(zip::Method::stored);
    std::cout.rdbuf(previous);
    ASSERT_TRUE(built) << built.error().text;
    const std::string base = (out / "packs" / "Pack" / "1.0").string() + "/";
    // The big file is named once for each archive, with a path relative to OUT. "wrote" lines give
    // full paths, in order: both archives, files.txt, then the profile.
    EXPECT_EQ(printed.str(),
              "compressing minecraft/mods/big.jar (8.00 MiB) into packs/Pack/1.0/primermod.zip\n"
              "wrote " +
                  base +
                  "primermod.zip\n"
                  "compressing minecraft/mods/big.jar (8.00 MiB) into packs/Pack/1.0/actualizarmodpack.zip\n"
                  "wrote " +
                  base +
                  "actualizarmodpack.zip\n"
                  "wrote " +
                  base +
                  "files.txt\n"
                  "wrote " +
                  (out / "launchs" / "key-1.0.json").string() + "\n");
}

// An OUT that already holds files but no record of an earlier build is refused, and its files
// stay.
TEST_F(BuildSite, NeverEmptiesAFolderThatIsNotAnEarlierBuild) {
    site.add_version("1.0", {});
    site.write();
    write_bytes(out / "notes.txt", "mine");
    auto built = build();
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().text.find("not an earlier build"), std::string::npos);
    EXPECT_EQ(read_bytes(out / "notes.txt"), "mine");
}

}  // namespace
}  // namespace quorvel::test
