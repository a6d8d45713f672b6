// Archive servers that misbehave mid-download: each fault ends the run the way the download's
// rules say (a failure with the client's text, or a quiet end for an error status), no game
// starts from a broken archive, and the next play against a good server installs cleanly.
#include <chrono>
#include <random>

#include "installer/install_and_play.hpp"
#include "installer_fixture.hpp"

namespace quorvel::test {
namespace {

class DownloadFaults : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        // No Discord here: presence updates hand their activity over and return.
        environment.set("XDG_RUNTIME_DIR", utf8_text(root / "runtime"));
        write_zip(root / "good.zip", pack("1.0\n"));
        good = read_bytes(root / "good.zip");
    }

    // A pack large enough to span many TLS records: the game, its marker and incompressible data.
    static std::vector<ZipEntry> pack(const std::string& version) {
        std::mt19937 random(7);
        std::string noise(300000, '\0');
        for (auto& c : noise) c = static_cast<char>(random());
        return {{.name = "mc.exe", .data = game_script(0), .unix_mode = 0100755},
                {.name = "minecraft/", .unix_mode = 040755},
                {.name = "minecraft/mods/noise.bin", .data = noise, .method = ZipMethod::stored},
                {.name = "minecraft/versioncl.txt", .data = version}};
    }

    bool game_ran() const { return fs::exists(folder() + "/received_args.txt"); }
    std::string marker() const { return read_bytes(folder() + "/minecraft/versioncl.txt"); }

    std::string good;
};

TEST_F(DownloadFaults, EachFaultEndsAsTheRulesSayAndTheNextPlayInstallsCleanly) {
    const std::string archive = "/packs/primermod.zip";
    const std::string half = good.substr(0, good.size() / 2);
    const auto length = static_cast<std::int64_t>(good.size());
    struct Case {
        std::string name;
        Route route;
        bool fails;  // else the run succeeds
        bool launches;
        std::vector<std::string> error_lines;
        std::string failure = {};  // when given, the failure's exact text
    } cases[] = {
        {"closes mid-body",
         {.body = half, .content_type = "application/zip", .chunked = true, .cut_chunked = true},
         true,
         false,
         {}},
        {"stalls after the headers",
         {.body = "", .content_type = "application/zip", .announced_length = length, .stall = true},
         true,
         false,
         {}},
        {"fewer bytes than announced",
         {.body = half, .content_type = "application/zip", .announced_length = length},
         true,
         false,
         {}},
        // The body is what the length announced; bytes after it are not part of the archive.
        {"more bytes than announced",
         {.body = good + std::string(5000, 'J'), .content_type = "application/zip", .announced_length = length},
         false,
         true,
         {}},
        {"500 after a redirect",
         {.status = 302, .body = "", .headers = {"Location: /moved/primermod.zip"}},
         false,
         false,
         {"Error al descargar el archivo: 500"}},
        {"redirect to http",
         {.status = 301, .headers = {"Location: http://" + server.host() + "/moved/primermod.zip"}},
         true,
         false,
         {},
         "redirect to http refused"},
    };
    server.route("/moved/primermod.zip", {.status = 500, .body = "broken", .content_type = "text/plain"});

    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        server.route(archive, c.route);
        capture.clear();

        auto result = installer::install_and_play();
        if (c.fails) {
            ASSERT_FALSE(result);
            EXPECT_FALSE(result.error().text.empty());
            if (!c.failure.empty()) {
                EXPECT_EQ(result.error().text, c.failure);
            }
        } else {
            ASSERT_TRUE(result) << result.error().text;
        }
        EXPECT_EQ(game_ran(), c.launches);
        EXPECT_EQ(capture.err_lines(), c.error_lines);
        if (c.launches) {
            EXPECT_EQ(read_bytes(folder() + "/act.zip"), good);
        } else {
            EXPECT_FALSE(fs::exists(folder() + "/minecraft/versioncl.txt"));
        }

        // The same instance against a good server: a whole new download, unpacked and started.
        server.route(archive, {.status = 200, .body = good, .content_type = "application/zip"});
        fs::remove(folder() + "/received_args.txt");
        auto again = installer::install_and_play();
        ASSERT_TRUE(again) << again.error().text;
        EXPECT_TRUE(game_ran());
        EXPECT_EQ(marker(), "1.0\n");
        EXPECT_EQ(read_bytes(folder() + "/act.zip"), good);
    }
}

// An update whose download breaks off leaves the installed version in place, and is tried again.
TEST_F(DownloadFaults, ABrokenUpdateKeepsTheInstalledVersion) {
    server.route("/packs/primermod.zip", {.status = 200, .body = good, .content_type = "application/zip"});
    ASSERT_TRUE(installer::install_and_play());
    write_zip(root / "update.zip", pack("2.0\n"));
    const std::string update = read_bytes(root / "update.zip");
    set_profile("Pack One", server.base_url() + "/packs/", "2.0");
    server.route("/packs/actualizarmodpack.zip", {.body = update.substr(0, update.size() / 3),
                                                  .content_type = "application/zip",
                                                  .announced_length = static_cast<std::int64_t>(update.size())});

    ASSERT_FALSE(installer::install_and_play());
    EXPECT_EQ(marker(), "1.0\n");

    server.route("/packs/actualizarmodpack.zip", {.status = 200, .body = update, .content_type = "application/zip"});
    auto again = installer::install_and_play();
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(marker(), "2.0\n");
}

}  // namespace
}  // namespace quorvel::test
