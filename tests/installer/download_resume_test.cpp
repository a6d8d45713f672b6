// Downloads that break off: asked for again from where they stopped when the server names its file
// and answers ranges, from zero when it does not or the file changed; a part left by a run that
// gave up (or a launcher closed half way) is taken up at the next press. Whatever the way, act.zip
// ends as the served bytes and the button counts up as for an unbroken download.
#include <algorithm>
#include <functional>
#include <optional>

#include "installer/download_archive.hpp"
#include "installer/download_resume.hpp"
#include "installer_fixture.hpp"

namespace quorvel::test {
namespace {

constexpr const char* pack_path = "/packs/primermod.zip";
constexpr const char* etag = "ETag: \"pack-1\"";
constexpr const char* date = "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT";

std::string body_of(std::size_t size, unsigned seed = 7) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * seed + i / 4099) % 251);
    return body;
}

// What an unbroken download of a million bytes shows.
std::vector<RecordedEvent> million_events() {
    std::vector<RecordedEvent> events;
    for (const char* p : {"22.32", "44.64", "66.96", "89.28", "100.00"})
        events.push_back(ev("change", std::string("Descargando Recursos... ") + p + "%"));
    return events;
}

class DownloadResume : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        fs::create_directories(folder());
    }

    Result<installer::DownloadOutcome> download() {
        return installer::download_archive(folder(), server.base_url() + pack_path,
                                           installer::InstallPath::first_install);
    }

    // The Range and If-Range each request carried ("" for none), as "range | if-range".
    std::vector<std::string> ranges_asked() const {
        std::vector<std::string> asked;
        for (const auto& lines : server.request_headers()) {
            std::string range, condition;
            for (const auto& line : lines) {
                if (line.starts_with("Range: ")) range = line.substr(7);
                if (line.starts_with("If-Range: ")) condition = line.substr(10);
            }
            asked.push_back(range.append(" | ").append(condition));
        }
        return asked;
    }

    fs::path kept_part() const { return fs::path(folder()) / ".quorvel-download.partial"; }
    fs::path kept_source() const { return fs::path(folder()) / ".quorvel-download.source"; }
    std::string archive() const { return folder() + "/act.zip"; }
};

TEST_F(DownloadResume, ABrokenBodyIsAskedForAgainAndEndsAsTheServedBytes) {
    const std::string body = body_of(1000000);
    const Route good{.body = body, .content_type = "application/zip", .headers = {etag}, .ranges = true};
    // A route that answers once as `first` does, then as `next`.
    auto once_then = [&](Route first, const Route& next) {
        first.before_answer = [this, next] { server.route(pack_path, next); };
        return first;
    };
    Route cut_once = good;
    cut_once.cuts = {400000};
    const Route unavailable{.status = 503, .body = "busy", .content_type = "text/plain"};
    const Route precondition{.status = 412, .body = "", .content_type = "text/plain"};

    struct Case {
        std::string name;
        Route route;
        std::vector<std::string> asked;
    } cases[] = {
        {"ranges by ETag", cut_once, {" | ", "bytes=400000- | \"pack-1\""}},
        {"ranges by date",
         {.body = body, .content_type = "application/zip", .headers = {date}, .ranges = true, .cuts = {400000}},
         {" | ", "bytes=400000- | Tue, 01 Dec 2026 10:00:00 GMT"}},
        // A weak ETag may not be sent in an If-Range: the date names the file instead.
        {"weak ETag and a date",
         {.body = body,
          .content_type = "application/zip",
          .headers = {"ETag: W/\"pack-1\"", date},
          .ranges = true,
          .cuts = {400000}},
         {" | ", "bytes=400000- | Tue, 01 Dec 2026 10:00:00 GMT"}},
        {"three cuts, each taken up where it stopped",
         {.body = body,
          .content_type = "application/zip",
          .headers = {etag},
          .ranges = true,
          .cuts = {250000, 250000, 250000}},
         {" | ", "bytes=250000- | \"pack-1\"", "bytes=500000- | \"pack-1\"", "bytes=750000- | \"pack-1\""}},
        {"a server that ignores ranges starts again from zero",
         {.body = body, .content_type = "application/zip", .headers = {etag}, .cuts = {400000}},
         {" | ", "bytes=400000- | \"pack-1\""}},
        {"a server that names no file is asked from zero",
         {.body = body, .content_type = "application/zip", .ranges = true, .cuts = {400000}},
         {" | ", " | "}},
        {"a 503 after the cut is waited out",
         once_then(cut_once, once_then(unavailable, good)),
         {" | ", "bytes=400000- | \"pack-1\"", "bytes=400000- | \"pack-1\""}},
        {"412 to the range starts again from zero",
         once_then(cut_once, once_then(precondition, good)),
         {" | ", "bytes=400000- | \"pack-1\"", " | "}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->clear();
        fs::remove(archive());
        server.route(pack_path, c.route);
        const auto before = server.request_headers().size();

        auto outcome = download();
        ASSERT_TRUE(outcome) << outcome.error().text;
        EXPECT_EQ(*outcome, installer::DownloadOutcome::archive_written);
        EXPECT_TRUE(read_bytes(archive()) == body);
        // Never back, and 100 % once: the same steps as a download that never broke.
        EXPECT_EQ(window->events(), million_events());
        auto asked = ranges_asked();
        asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(asked, c.asked);
        EXPECT_FALSE(fs::exists(kept_part()));
        EXPECT_FALSE(fs::exists(kept_source()));
    }
}

// A run that gives up (or a launcher closed half way) leaves the part and what it is of; the next
// press asks for the rest only while the server still has the same file at the same address.
TEST_F(DownloadResume, APartLeftByAnEarlierRunIsTakenUpAtTheNextPress) {
    const std::string body = body_of(1000000);
    const std::string changed = body_of(1000000, 11);
    const std::string second_address = server.base_url() + "/packs/actualizarmodpack.zip";
    struct Case {
        std::string name;
        Route next;  // the server at the next press
        std::string served;
        std::string asked;
        std::function<void()> between = {};
    } cases[] = {
        {"the same file",
         {.body = body, .content_type = "application/zip", .headers = {etag}, .ranges = true},
         body,
         "bytes=400000- | \"pack-1\""},
        {"a changed file starts from zero",
         {.body = changed, .content_type = "application/zip", .headers = {"ETag: \"pack-2\""}, .ranges = true},
         changed,
         "bytes=400000- | \"pack-1\""},
        {"a part of another address is not taken up",
         {.body = body, .content_type = "application/zip", .headers = {etag}, .ranges = true},
         body,
         " | ",
         [&] { write_bytes(kept_source(), installer::kept_download_text({second_address, "\"pack-1\""})); }},
#ifndef _WIN32
        // The part's name left as a link: nothing is written where it leads, and what it leads to is
        // not taken as the start of the archive. (Links that a user may make without privileges
        // are POSIX's.)
        {"a part left as a link",
         {.body = body, .content_type = "application/zip", .headers = {etag}, .ranges = true},
         body,
         " | ",
         [&] {
             fs::remove(kept_part());
             write_bytes(root / "outside.bin", "outside");
             fs::create_symlink(root / "outside.bin", kept_part());
         }},
#endif
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(archive());
        server.route(pack_path, {.body = body,
                                 .content_type = "application/zip",
                                 .headers = {etag},
                                 .ranges = true,
                                 .cuts = {400000, 0, 0, 0}});
        window->clear();
        auto given_up = download();
        ASSERT_FALSE(given_up);
        EXPECT_FALSE(fs::exists(archive()));
        EXPECT_EQ(fs::file_size(kept_part()), 400000u);
        EXPECT_EQ(read_bytes(kept_source()), server.base_url() + pack_path + "\n\"pack-1\"\n");
        const auto shown = window->events();
        EXPECT_EQ(shown, std::vector<RecordedEvent>{million_events().front()});

        if (c.between) c.between();
        server.route(pack_path, c.next);
        window->clear();
        const auto before = server.request_headers().size();
        auto again = download();
        ASSERT_TRUE(again) << again.error().text;
        EXPECT_TRUE(read_bytes(archive()) == c.served);
        EXPECT_EQ(ranges_asked().at(before), c.asked);
        EXPECT_EQ(server.request_headers().size(), before + 1);
        EXPECT_FALSE(fs::exists(kept_part()));
        EXPECT_FALSE(fs::exists(kept_source()));
        if (fs::exists(root / "outside.bin")) {
            EXPECT_EQ(read_bytes(root / "outside.bin"), "outside");
        }
        // A new run's button starts from where the part already is and reaches 100 % once.
        const auto events = window->events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), million_events().back());
        EXPECT_EQ(std::count(events.begin(), events.end(), million_events().back()), 1);
    }
}

}  // namespace
}  // namespace quorvel::test
