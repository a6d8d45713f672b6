/*
 * Tests download_archive, which prints the install folder, fetches an archive address into act.zip
 * in the instance folder and reports progress to the window as 'change' events. The tests fix how
 * many progress events each body size gives and the extra preparation event of an update. They
 * also check that failures and error statuses leave an earlier act.zip as it was, and that a link
 * planted at act.zip is replaced rather than written through. Each case clears the window's events
 * and the console first, so its expectations cover that one call.
 */
#include "installer/download_archive.hpp"

#include <functional>

#include "installer_fixture.hpp"

namespace quorvel::test {
namespace {

class DownloadArchive : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        fs::create_directories(folder());
    }
    std::vector<RecordedEvent> progress_events(const std::vector<std::string>& percentages) {
        std::vector<RecordedEvent> events;
        events.reserve(percentages.size());
        for (auto& p : percentages) events.push_back(ev("change", "Descargando Recursos... " + p + "%"));
        return events;
    }
    std::string archive() const { return folder() + "/act.zip"; }
};

// Bytes run through 0 to 250 as i*7 mod 251, so a dropped, repeated or misplaced stretch changes
// the body; NUL bytes are included, so bodies are compared as whole strings.
std::string body_of(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7 % 251);
    return body;
}

TEST_F(DownloadArchive, ButtonCountsOneEventPerStepAndActZipHoldsTheBody) {
    const std::vector<std::string> million{"22.32", "44.64", "66.96", "89.28", "100.00"};
    // Progress comes in steps of 223212 bytes, plus one event when the body ends. 223211 bytes
    // cross no step and give only the final 100.00. One byte more crosses a step at exactly 100%
    // and then ends, giving 100.00 twice. A million bytes cross steps at 22.32, 44.64, 66.96 and
    // 89.28. An empty body gives no event.
    struct Case {
        std::size_t size;
        bool chunked;
        std::vector<std::string> percentages;
    } cases[] = {
        {0, false, {}},
        {223211, false, {"100.00"}},
        {223212, false, {"100.00", "100.00"}},
        {1000000, false, million},
        {1000000, true, million},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : ""));
        window->clear();
        capture.clear();
        auto body = body_of(c.size);
        // The chunked case expects the same percentages as the one sent with a length, so the
        // steps do not depend on how the body is framed.
        server.route("/packs/primermod.zip",
                     {.status = 200, .body = body, .content_type = "application/zip", .chunked = c.chunked});
        auto outcome = installer::download_archive(folder(), server.base_url() + "/packs/primermod.zip",
                                                   installer::InstallPath::first_install);
        ASSERT_TRUE(outcome) << outcome.error().text;
        EXPECT_EQ(*outcome, installer::DownloadOutcome::archive_written);
        EXPECT_EQ(window->events(), progress_events(c.percentages));
        EXPECT_EQ(capture.lines(), (std::vector<test::ConsoleLine>{
                                       {console::Stream::out, "Instalando en: " + folder()},
                                       {console::Stream::out, "Archivo descargado como: " + archive()},
                                   }));
        // EXPECT_TRUE reports a mismatch without printing both bodies, which EXPECT_EQ would.
        EXPECT_TRUE(read_bytes(archive()) == body);
    }
}

// An update's download first announces 'Preparando descarga...'; the three-byte body then gives
// only the single final event.
TEST_F(DownloadArchive, UpdateAnnouncesThePreparationAgain) {
    server.route("/packs/actualizarmodpack.zip", {.status = 200, .body = "zip", .content_type = "application/zip"});
    auto outcome = installer::download_archive(folder(), server.base_url() + "/packs/actualizarmodpack.zip",
                                               installer::InstallPath::update);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(window->events(), (std::vector<RecordedEvent>{ev("change", "Preparando descarga..."),
                                                            ev("change", "Descargando Recursos... 100.00%")}));
}

TEST_F(DownloadArchive, FailuresLeaveAnEarlierArchiveAsItWas) {
    const std::string refused = "https://127.0.0.1:1/primermod.zip";
    // Announces 100000 bytes but sends three, so this download always breaks off.
    server.route("/broken.zip", {.status = 200, .body = "abc", .announced_length = 100000});
    // An error status is not a failure: a 404 returns no_archive with one stderr line, even when
    // the scheme is written in capitals.
    struct Case {
        std::string name, address;
        bool fails;
        std::vector<test::ConsoleLine> printed_after_start;
        bool archive_kept;
    } cases[] = {
        {"404",
         server.base_url() + "/missing.zip",
         false,
         {{console::Stream::err, "Error al descargar el archivo: 404"}},
         true},
        {"https in capitals, 404",
         "HTTPS://" + server.host() + "/missing.zip",
         false,
         {{console::Stream::err, "Error al descargar el archivo: 404"}},
         true},
        {"http", "http://localhost:" + std::to_string(server.port()) + "/primermod.zip", true, {}, true},
        {"no profile yet", "primermod.zip", true, {}, true},
        {"refused connection", refused, true, {}, true},
        // The body goes to a new file, which takes act.zip's place only once it is whole.
        {"body broken off", server.base_url() + "/broken.zip", true, {}, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An old archive is written before each case so that each case can show it survives.
        write_bytes(archive(), "old archive");
        capture.clear();
        window->clear();
        auto outcome = installer::download_archive(folder(), c.address, installer::InstallPath::first_install);
        if (c.fails) {
            ASSERT_FALSE(outcome);
            EXPECT_FALSE(outcome.error().text.empty());
        } else {
            ASSERT_TRUE(outcome) << outcome.error().text;
            EXPECT_EQ(*outcome, installer::DownloadOutcome::no_archive);
        }
        auto expected = std::vector<test::ConsoleLine>{{console::Stream::out, "Instalando en: " + folder()}};
        expected.insert(expected.end(), c.printed_after_start.begin(), c.printed_after_start.end());
        EXPECT_EQ(capture.lines(), expected);
        EXPECT_EQ(read_bytes(archive()) == "old archive", c.archive_kept);
    }
    // Only the loopback server was asked, and never for the http or relative addresses; the body
    // that broke off was asked for again three times, from zero (the server did not name its file).
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/missing.zip", "/missing.zip", "/broken.zip", "/broken.zip",
                                                           "/broken.zip", "/broken.zip"}));
}

// A link left at act.zip (by the user, a mod, an earlier archive) never carries the download to
// the file it leads to: act.zip becomes a new file of its own.
TEST_F(DownloadArchive, ActZipLeftAsALinkIsReplacedNeverWrittenThrough) {
    const std::string body = body_of(300000);
    server.route("/packs/primermod.zip", {.status = 200, .body = body, .content_type = "application/zip"});
    // outside.txt sits under root, not in the instance folder, so writing through a link would
    // change a file outside the install.
    const fs::path outside = root / "outside.txt";
    struct Case {
        std::string name;
        std::function<void()> plant;
    } cases[] = {
#ifndef _WIN32
        // Links that a user may make without privileges are POSIX's.
        {"symbolic link", [&] { fs::create_symlink(outside, archive()); }},
        {"relative symbolic link", [&] { fs::create_symlink("../../../outside.txt", archive()); }},
#endif
        {"hard link", [&] { fs::create_hard_link(outside, archive()); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's act.zip goes first, since a link cannot be made over an existing
        // file.
        fs::remove(archive());
        write_bytes(outside, "mine");
        c.plant();
        ASSERT_EQ(read_bytes(archive()), "mine") << "the link leads outside the instance folder";

        auto outcome = installer::download_archive(folder(), server.base_url() + "/packs/primermod.zip",
                                                   installer::InstallPath::first_install);
        ASSERT_TRUE(outcome) << outcome.error().text;
        EXPECT_EQ(read_bytes(outside), "mine");
        EXPECT_FALSE(fs::is_symlink(archive()));
        // A count of one shows act.zip no longer shares its data with outside.txt, as it would if
        // still a hard link.
        EXPECT_EQ(fs::hard_link_count(archive()), 1u);
        EXPECT_TRUE(read_bytes(archive()) == body);
    }
}

}  // namespace
}  // namespace quorvel::test
