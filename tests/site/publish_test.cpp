/*
 * Tests publishing a built site. `site::plan_publish` is checked as a pure function: it takes the
 * local file map, this build's version folders, and the state the last publish left. It returns
 * which files are sent first, which documents are sent after them, what is removed and what is
 * kept, plus the next state, which must survive a round trip through `state_text` and
 * `read_state`. The `PublishToRemote` fixture then publishes through real rclone, either to a
 * local folder or to a WebDAV server on loopback. A wrapper script logs each rclone call and can
 * fail the call that sends the documents, so a test can break a publish off and run it again.
 */
#include <memory>
#include <sstream>

#include "build_site.hpp"
#include "loopback_process.hpp"
#include "publish.hpp"
#include "publish_plan.hpp"
#include "site_fixture.hpp"

namespace quorvel::test {
namespace {

// Builds a file's facts: its size and its hash.
site::FileFacts facts(std::uint64_t size, std::string hash) { return {size, std::move(hash)}; }

// Each case: OUT's files and version folders, the state the last publish left, and the plan.
TEST(PublishPlan, SendsNewFilesFirstThenTheDocumentsAndRemovesOnlyVersionsNoPublishNames) {
    const site::FileMap v10{{"packs/P/1.0/primermod.zip", facts(10, "a")},
                            {"packs/P/1.0/actualizarmodpack.zip", facts(9, "b")},
                            {"packs/P/1.0/files.txt", facts(5, "c")}};
    const site::FileMap v11{{"packs/P/1.1/primermod.zip", facts(11, "d")},
                            {"packs/P/1.1/actualizarmodpack.zip", facts(3, "e")},
                            {"packs/P/1.1/files.txt", facts(5, "f")}};
    auto with = [](site::FileMap files, const site::FileMap& more) {
        files.insert(more.begin(), more.end());
        return files;
    };
    const site::FileMap common{{"launchs/k.json", facts(100, "p")}, {"robots.txt", facts(3, "r")}};
    const site::FileMap at_10 = with(common, v10);
    site::FileMap at_11 = with(common, v11);
    // Only the hash changes and the size stays 100, so this file counts as changed only because
    // its hash differs.
    at_11["launchs/k.json"] = facts(100, "q");  // now names 1.1
    const site::PublishState published_10{at_10, {"packs/P/1.0"}};
    // The remote still holds the 1.0 files, which were kept one more publish, but the state names
    // only 1.1. So 1.0 is named by neither publish.
    const site::PublishState published_11_keeping_10{with(at_11, v10), {"packs/P/1.1"}};

    // Expected plan fields, in order: files sent first, documents, removals, kept version folders,
    // and the count of unchanged files.
    struct Case {
        std::string name;
        site::FileMap local;
        std::set<std::string> versions;
        site::PublishState last;
        std::vector<std::string> first, documents, removals, kept;
        std::size_t unchanged;
    };
    site::FileMap robots_changed = at_10;
    robots_changed["robots.txt"] = facts(3, "R");
    site::FileMap with_release = at_10;
    with_release["launcher/update.json"] = facts(200, "u");
    with_release["launcher/q_1.5.0_amd64.deb"] = facts(5000, "deb");
    site::FileMap other_key = at_10;
    other_key.erase("launchs/k.json");
    other_key["launchs/other.json"] = facts(90, "o");
    // Worked count: `at_10` has five files (three in 1.0, k.json, robots.txt). When only
    // robots.txt's hash changes, one file is sent and 5 − 1 = 4 are unchanged. In the kept-version
    // case, only robots.txt matches `published_10`, so `unchanged` is 1. Files under `launchs/`
    // and `launcher/update.json` are documents, while the .deb package goes with the files sent
    // first.
    const std::vector<Case> cases{
        {"first publish",
         at_10,
         {"packs/P/1.0"},
         {},
         {"packs/P/1.0/actualizarmodpack.zip", "packs/P/1.0/files.txt", "packs/P/1.0/primermod.zip", "robots.txt"},
         {"launchs/k.json"},
         {},
         {},
         0},
        {"nothing changed", at_10, {"packs/P/1.0"}, published_10, {}, {}, {}, {}, 5},
        {"one file changed", robots_changed, {"packs/P/1.0"}, published_10, {"robots.txt"}, {}, {}, {}, 4},
        {"a release added: the package before its manifest",
         with_release,
         {"packs/P/1.0"},
         published_10,
         {"launcher/q_1.5.0_amd64.deb"},
         {"launcher/update.json"},
         {},
         {},
         5},
        {"a version the last publish named is kept one more publish",
         at_11,
         {"packs/P/1.1"},
         published_10,
         {"packs/P/1.1/actualizarmodpack.zip", "packs/P/1.1/files.txt", "packs/P/1.1/primermod.zip"},
         {"launchs/k.json"},
         {},
         {"packs/P/1.0"},
         1},
        {"a dropped key's profile is removed last",
         other_key,
         {"packs/P/1.0"},
         published_10,
         {},
         {"launchs/other.json"},
         {"launchs/k.json"},
         {},
         4},
        {"a version neither publish names is removed",
         at_11,
         {"packs/P/1.1"},
         published_11_keeping_10,
         {},
         {},
         {"packs/P/1.0/actualizarmodpack.zip", "packs/P/1.0/files.txt", "packs/P/1.0/primermod.zip"},
         {},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = site::plan_publish(c.local, c.versions, c.last);
        EXPECT_EQ(plan.files_first, c.first);
        EXPECT_EQ(plan.documents, c.documents);
        EXPECT_EQ(plan.removals, c.removals);
        EXPECT_EQ(plan.kept_versions, c.kept);
        EXPECT_EQ(plan.unchanged, c.unchanged);
        // The next state knows every file left on the remote, and names this publish's versions.
        site::FileMap remaining = c.last.files;
        for (const auto& path : c.removals) remaining.erase(path);
        for (const auto& [path, f] : c.local) remaining[path] = f;
        EXPECT_EQ(plan.next.files, remaining);
        // `next.versions` names only this publish's versions, not kept ones. That is why the next
        // publish removes a kept version, as the last case shows.
        EXPECT_EQ(plan.next.versions, c.versions);
        auto read_back = site::read_state(site::state_text(plan.next));
        ASSERT_TRUE(read_back) << read_back.error().text;
        EXPECT_EQ(*read_back, plan.next);
    }
}

// Publishing through the real rclone to a local folder, or to a WebDAV server (rclone serve webdav
// on loopback) in front of one, with a wrapper in front of rclone that records each call and can
// break the publish off where the documents are sent.
class PublishToRemote : public ::testing::TestWithParam<bool> {
protected:
    // The wrapper appends rclone's first argument to the log. For each argument matching
    // `*list-*.txt`, it logs that file's lines indented by two spaces. If such a list has a line
    // starting with `launchs/` and the break file exists, it deletes the break file and exits 1,
    // so only one call fails. Otherwise it runs `rclone -q` with all the arguments.
    void SetUp() override {
        if (GetParam()) start_webdav();
        write_bytes(wrapper,
                    "#!/bin/sh\n"
                    "echo \"$1\" >> '" +
                        log.string() +
                        "'\n"
                        "for a; do case \"$a\" in *list-*.txt)\n"
                        "  sed 's/^/  /' \"$a\" >> '" +
                        log.string() +
                        "'\n"
                        "  if grep -q '^launchs/' \"$a\" && [ -e '" +
                        (temp.path / "break").string() + "' ]; then rm '" + (temp.path / "break").string() +
                        "'; exit 1; fi;;\n"
                        "esac; done\n"
                        "exec rclone -q \"$@\"\n");
        // `owner_all` gives the owner execute permission, which the script needs to run.
        fs::permissions(wrapper, fs::perms::owner_all);
    }

    /// Builds the site with `versions` (each a tree with one changing file) into OUT.
    void build(const std::vector<std::string>& versions) {
        TempFolder folder;
        SiteFolder site{folder.path / "site"};
        // Each version has one file whose content is the version's name, so every version's
        // archives differ.
        for (const auto& version : versions) site.add_version(version, {{"minecraft/v.txt", version}});
        site.write();
        std::ostringstream quiet;
        // The build's console output is captured, and `cout` is restored before the `ASSERT`,
        // because a failed `ASSERT` returns from the function.
        auto* previous = std::cout.rdbuf(quiet.rdbuf());
        auto built =
            site::build_site({.site = site.path(), .out = out, .content_host = "", .method = zip::Method::stored});
        std::cout.rdbuf(previous);
        ASSERT_TRUE(built) << built.error().text;
    }

    void start_webdav() {
        fs::create_directories(served_root);
        const std::string port = std::to_string(free_loopback_port());
        server = std::make_unique<LoopbackServer>(
            std::vector<std::string>{"rclone", "-q", "serve", "webdav", served_root.string(), "--addr",
                                     "127.0.0.1:" + port},
            std::stoi(port));
        ASSERT_TRUE(server->started()) << "rclone serve webdav did not start";
        // rclone's on-the-fly remote syntax: appending a name gives a path on the server. That
        // path is stored under `served_root`, which is the same place `served(name)` points to.
        webdav = ":webdav,url='http://127.0.0.1:" + port + "/':";
    }

    /// Where the remote called `name` keeps its files on this machine.
    fs::path served(const std::string& name) const { return served_root / name; }

    Result<site::PublishPlan> publish(const std::string& name) {
        std::ostringstream quiet;
        auto* previous = std::cout.rdbuf(quiet.rdbuf());
        // Both parameters store the remote's files in the same local folder, so the checks below
        // read `served(name)` either way.
        const std::string remote = GetParam() ? webdav + name : served(name).string();
        auto published = site::publish({.out = out, .remote = remote, .dry_run = false, .rclone = wrapper.string()});
        std::cout.rdbuf(previous);
        return published;
    }

    // Members are initialized in declaration order, so `temp` comes first for the paths that use
    // `temp.path`. Members are destroyed in reverse order, so `server` is killed before the folder
    // is removed.
    TempFolder temp;
    fs::path out = temp.path / "out";
    fs::path wrapper = temp.path / "rclone-wrapper";
    fs::path log = temp.path / "calls.log";
    fs::path served_root = temp.path / "served";
    std::unique_ptr<LoopbackServer> server;
    std::string webdav;
};

// "broken" and "whole" get the same builds, but only "broken" is interrupted. After a rerun, the
// two trees must match.
TEST_P(PublishToRemote, ABrokenOffPublishRunAgainEndsLikeOneThatWasNot) {
    const fs::path broken = served("broken"), whole = served("whole");
    build({"1.0"});
    ASSERT_TRUE(publish("broken"));
    ASSERT_TRUE(publish("whole"));
    const std::string profile_10 = read_bytes(broken / "launchs" / "key-1.0.json");

    // 1.1 replaces 1.0 in the site; the publish breaks off when it comes to the documents.
    build({"1.1"});
    fs::remove(log);
    // The break file makes the wrapper fail the first call whose list holds a `launchs/` path,
    // which is the documents' copy. That happens after the 1.1 files are already sent.
    write_bytes(temp.path / "break", "");
    auto interrupted = publish("broken");
    ASSERT_FALSE(interrupted);
    EXPECT_NE(interrupted.error().text.find("run the publish again"), std::string::npos);
    // Players still load the 1.0 profile, and everything it names is there; 1.1 is already in place.
    EXPECT_EQ(read_bytes(broken / "launchs" / "key-1.0.json"), profile_10);
    EXPECT_TRUE(fs::exists(broken / "packs" / "Pack" / "1.0" / "primermod.zip"));
    EXPECT_TRUE(fs::exists(broken / "packs" / "Pack" / "1.1" / "primermod.zip"));
    // The 1.1 profile never arrived, because its copy call failed before rclone ran.
    EXPECT_FALSE(fs::exists(broken / "launchs" / "key-1.1.json"));

    ASSERT_TRUE(publish("broken"));
    ASSERT_TRUE(publish("whole"));
    EXPECT_EQ(tree_of(broken), tree_of(whole));
    // 1.0 stays one publish more for players who loaded its profile a moment ago.
    EXPECT_TRUE(fs::exists(broken / "packs" / "Pack" / "1.0" / "primermod.zip"));

    // The next publish removes it, last of all, after the new version and its profile are in place.
    build({"1.2"});
    // The log is cleared so that it holds only the 1.2 publish's calls.
    fs::remove(log);
    ASSERT_TRUE(publish("broken"));
    EXPECT_FALSE(fs::exists(broken / "packs" / "Pack" / "1.0"));
    EXPECT_TRUE(fs::exists(broken / "packs" / "Pack" / "1.1" / "primermod.zip"));
    // A local folder gets its documents renamed into place; another storage through rclone moveto.
    const std::string placed = GetParam() ? "moveto\n" : "";
    // The expected call order: `cat` first, then the new version's files, then its profile. After
    // those come the removals: the 1.1 profile and the 1.0 files, which neither the 1.1 nor the
    // 1.2 publish names. Then `rmdirs`, and last `copyto`. The 1.1 files are kept.
    EXPECT_EQ(read_bytes(log),
              "cat\n"
              "copy\n"
              "  packs/Pack/1.2/actualizarmodpack.zip\n"
              "  packs/Pack/1.2/files.txt\n"
              "  packs/Pack/1.2/primermod.zip\n"
              "copy\n"
              "  launchs/key-1.2.json\n" +
                  placed +
                  "delete\n"
                  "  launchs/key-1.1.json\n"
                  "  packs/Pack/1.0/actualizarmodpack.zip\n"
                  "  packs/Pack/1.0/files.txt\n"
                  "  packs/Pack/1.0/primermod.zip\n"
                  "rmdirs\n"
                  "copyto\n");
    // The state file at the remote's root names only this publish's version.
    auto state = site::read_state(read_bytes(broken / site::state_file_name));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->versions, (std::set<std::string>{"packs/Pack/1.2"}));
}

// The name generator gives the two instances "Folder" and "Webdav" suffixes instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(FolderAndWebdav, PublishToRemote, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Webdav" : "Folder"; });

}  // namespace
}  // namespace quorvel::test
