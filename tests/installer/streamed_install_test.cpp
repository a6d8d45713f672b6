// Unpacking while the archive downloads: archives laid out otherwise than their local headers let
// a stream follow fall back to unpacking act.zip, an index that contradicts the entries fails with
// nothing installed, and a download that breaks off leaves no entry in place and no marker.
#include <zlib.h>

#include <algorithm>
#include <map>
#include <optional>
#include <span>

#include "installer/archive_watcher.hpp"
#include "installer/download_archive.hpp"
#include "installer/extract_archive.hpp"
#include "installer/play_command.hpp"
#include "installer/streamed_unpack.hpp"
#include "installer_fixture.hpp"
#include "runtime/command_table.hpp"

namespace quorvel::test {
namespace {

using installer::StreamedOutcome;

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

/// A stored entry whose local header and central directory record may say different things.
struct Crafted {
    std::string name;
    std::string data;
    std::optional<std::string> listed_name;  // the central directory's, when it differs
    std::optional<std::uint32_t> listed_size;
    std::optional<std::uint32_t> listed_crc;
    /// Sizes and CRC left zero in the local header and given after the data, as a writer that
    /// cannot seek back does.
    bool sizes_after_data = false;
    bool listed = true;                 // in the central directory at all
    std::uint32_t unix_mode = 0100644;  // as the central directory gives it
};

/// A ZIP file of `entries`, its central directory listed in reverse order when told.
std::string craft_zip(const std::vector<Crafted>& entries, bool directory_reversed = false) {
    std::string out;
    std::vector<std::string> records;
    for (const Crafted& e : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc_of(e.data);
        const auto size = static_cast<std::uint32_t>(e.data.size());
        const std::uint16_t flags = e.sizes_after_data ? 8 : 0;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, 0);  // stored
        put32(out, 0);  // time and date
        put32(out, e.sizes_after_data ? 0 : crc);
        put32(out, e.sizes_after_data ? 0 : size);
        put32(out, e.sizes_after_data ? 0 : size);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, 0);
        out += e.name + e.data;
        if (e.sizes_after_data) {
            put32(out, 0x08074b50);
            put32(out, crc);
            put32(out, size);
            put32(out, size);
        }
        if (!e.listed) continue;
        const std::string listed_name = e.listed_name.value_or(e.name);
        std::string record;
        put32(record, 0x02014b50);
        put16(record, (3 << 8) | 20);  // made on Unix
        put16(record, 20);
        put16(record, flags);
        put16(record, 0);
        put32(record, 0);
        put32(record, e.listed_crc.value_or(crc));
        put32(record, e.listed_size.value_or(size));
        put32(record, e.listed_size.value_or(size));
        put16(record, static_cast<std::uint32_t>(listed_name.size()));
        put32(record, 0);  // extra and comment lengths
        put32(record, 0);  // disk, internal attributes
        put32(record, e.unix_mode << 16);
        put32(record, offset);
        records.push_back(record + listed_name);
    }
    if (directory_reversed) std::reverse(records.begin(), records.end());
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    for (const auto& record : records) out += record;
    put32(out, 0x06054b50);
    put32(out, 0);
    put16(out, static_cast<std::uint32_t>(records.size()));
    put16(out, static_cast<std::uint32_t>(records.size()));
    put32(out, static_cast<std::uint32_t>(out.size() - directory_offset - 12));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

/// The regular files under `folder` (act.zip and the launcher's own left out), with contents.
std::map<std::string, std::string> installed_files(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string relative = item.path().lexically_relative(folder).generic_string();
        if (!item.is_regular_file() || relative == "act.zip" || relative == ".quorvel-play.lock" ||
            relative.starts_with(".quorvel-download."))
            continue;
        found[relative] = read_bytes(item.path());
    }
    return found;
}

const std::string marker_name = "minecraft/versioncl.txt";

TEST(StreamedUnpack, ArchivesAStreamCannotFollowFallBackAndContradictionsFail) {
    enum class Ends { streamed, fell_back, failed };
    struct Case {
        std::string title;
        std::vector<Crafted> entries;
        bool directory_reversed = false;
        Ends ends;
        std::map<std::string, std::string> after;  // files once act.zip's reading is done, if any
        std::string error = {};
    } cases[] = {
        {"as_a_writer_that_knows_its_sizes_writes_it",
         {{.name = marker_name, .data = "2.0"}, {.name = "a.txt", .data = "A"}},
         false,
         Ends::streamed,
         {{marker_name, "2.0"}, {"a.txt", "A"}}},
        {"sizes_given_after_the_data",
         {{.name = marker_name, .data = "2.0", .sizes_after_data = true},
          {.name = "a.txt", .data = "A", .sizes_after_data = true}},
         false,
         Ends::fell_back,
         {{marker_name, "2.0"}, {"a.txt", "A"}}},
        {"a_directory_in_another_order",
         {{.name = marker_name, .data = "2.0"}, {.name = "a.txt", .data = "A"}},
         true,
         Ends::fell_back,
         {{marker_name, "2.0"}, {"a.txt", "A"}}},
        {"an_entry_the_directory_does_not_list_is_not_installed",
         {{.name = marker_name, .data = "2.0"},
          {.name = "hidden.txt", .data = "H", .listed = false},
          {.name = "a.txt", .data = "A"}},
         false,
         Ends::fell_back,
         {{marker_name, "2.0"}, {"a.txt", "A"}}},
        {"a_link_entry",
         {{.name = marker_name, .data = "2.0"}, {.name = "link", .data = "../x", .unix_mode = 0120777}},
         false,
         Ends::fell_back,
         {{marker_name, "2.0"}, {"link", "../x"}}},
        {"the_directory_names_another_file",
         {{.name = marker_name, .data = "2.0"}, {.name = "a.txt", .data = "A", .listed_name = "b.txt"}},
         false,
         Ends::failed,
         {},
         installer::contradicting_index_text("a.txt")},
        {"the_directory_gives_another_size",
         {{.name = marker_name, .data = "2.0"}, {.name = "a.txt", .data = "A", .listed_size = 900}},
         false,
         Ends::failed,
         {},
         installer::contradicting_index_text("a.txt")},
        {"the_directory_gives_another_crc",
         {{.name = "a.txt", .data = "A", .listed_crc = 7}, {.name = marker_name, .data = "2.0"}},
         false,
         Ends::failed,
         {},
         installer::contradicting_index_text("a.txt")},
    };
    TempFolder sandbox;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const fs::path instance = sandbox.path / c.title;
        fs::create_directories(instance);
        const std::string bytes = craft_zip(c.entries, c.directory_reversed);
        write_bytes(instance / "act.zip", bytes);

        Result<StreamedOutcome> outcome = StreamedOutcome::fall_back;
        {
            installer::StreamedUnpack streamed(instance.string(), platform::FileNameStyle::posix);
            for (std::size_t at = 0; at < bytes.size(); at += 5)
                streamed.take(std::span<const char>(bytes).subspan(at, std::min<std::size_t>(5, bytes.size() - at)));
            outcome = streamed.finish();
        }
        switch (c.ends) {
            case Ends::streamed: EXPECT_EQ(outcome, StreamedOutcome::installed); break;
            case Ends::fell_back: {
                EXPECT_EQ(outcome, StreamedOutcome::fall_back);
                // Nothing of the attempt is left for act.zip's reading to find.
                EXPECT_TRUE(installed_files(instance).empty());
                auto extracted = installer::extract_archive(instance.string(), platform::FileNameStyle::posix);
                EXPECT_TRUE(extracted) << extracted.error().text;
                break;
            }
            case Ends::failed:
                ASSERT_FALSE(outcome);
                EXPECT_EQ(outcome.error().text, c.error);
                break;
        }
        EXPECT_EQ(installed_files(instance), c.after);
    }
}

/// Records what a download tells its watcher.
class RecordingWatcher : public installer::ArchiveWatcher {
public:
    void take(std::span<const char> bytes) override { told.append(bytes.data(), bytes.size()); }
    void abandon() override { abandoned = true; }
    std::string told;
    bool abandoned = false;
};

std::string noise(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    std::uint32_t state = seed;
    for (auto& c : out) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

class StreamedInstall : public InstallerTest {
protected:
    static Result<nlohmann::json> play() {
        CommandTable table;
        installer::register_play_command(table);
        return (*table.find("play"))(nlohmann::json::object());
    }

    fs::path instance() const { return fs::path(folder()); }
};

// The watcher is what unpacks as the bytes come: it must see them all, in order, across a cut
// taken up by range or a part kept by an earlier run (read back first), and be told to give up
// where the file's bytes stop following each other.
TEST_F(StreamedInstall, TheWatcherSeesTheArchiveInOrderOrIsToldToGiveUp) {
    const std::string body = noise(1'000'000, 3);
    struct Case {
        std::string title;
        Route route;
        std::string kept_validator;  // of a part an earlier run kept; "" for none
        bool abandoned;
    } cases[] = {
        {"unbroken", {.body = body, .content_type = "application/zip"}, "", false},
        {"cut_and_taken_up_by_range",
         {.body = body,
          .content_type = "application/zip",
          .headers = {"ETag: \"p\""},
          .ranges = true,
          .cuts = {300'000}},
         "",
         false},
        {"cut_and_started_over_without_a_validator",
         {.body = body, .content_type = "application/zip", .cuts = {300'000}},
         "",
         true},
        {"a_part_kept_by_an_earlier_run",
         {.body = body, .content_type = "application/zip", .headers = {"ETag: \"p\""}, .ranges = true},
         "\"p\"",
         false},
        {"a_part_kept_of_a_file_changed_since",
         {.body = body, .content_type = "application/zip", .headers = {"ETag: \"p\""}, .ranges = true},
         "\"old\"",
         true},
    };
    const std::string address = server.base_url() + "/packs/primermod.zip";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(instance());
        fs::create_directories(instance());
        if (!c.kept_validator.empty()) {
            // The old file's part differs from the served one: only the validator tells them apart.
            const std::string kept = c.kept_validator == "\"p\"" ? body : noise(1'000'000, 4);
            write_bytes(instance() / ".quorvel-download.partial", kept.substr(0, 400'000));
            write_bytes(instance() / ".quorvel-download.source", address + "\n" + c.kept_validator + "\n");
        }
        server.route("/packs/primermod.zip", c.route);
        RecordingWatcher watcher;
        auto downloaded =
            installer::download_archive(folder(), address, installer::InstallPath::first_install, &watcher);
        ASSERT_TRUE(downloaded) << downloaded.error().text;
        EXPECT_TRUE(read_bytes(instance() / "act.zip") == body);
        EXPECT_EQ(watcher.abandoned, c.abandoned);
        if (!c.abandoned) {
            EXPECT_TRUE(watcher.told == body) << watcher.told.size() << " bytes told";
        }
    }
}

// Cut where it is cut, the download leaves no entry of the archive in place (the one it was in
// least of all) and no marker; the next press takes the part up and installs the whole tree.
TEST_F(StreamedInstall, ADownloadCutOffLeavesNoEntryInPlaceAndTheNextPressInstallsAll) {
    installer::set_download_retries({.retries = 0});
    const std::string big = noise(2'000'000, 5);
    const std::vector<ZipEntry> entries = {
        {.name = marker_name, .data = "1.0"},
        {.name = "mc.exe", .data = game_script(0), .unix_mode = 0100755},
        {.name = "mods/big.jar", .data = big, .method = ZipMethod::stored},
        {.name = "mods/after.jar", .data = "after"},
    };
    const fs::path built = root / "built.zip";
    write_zip(built, entries);
    const std::string archive = read_bytes(built);
    const std::size_t big_starts = archive.find(big.substr(0, 64));
    ASSERT_NE(big_starts, std::string::npos);
    struct Case {
        std::string title;
        std::size_t cut_at;
    } cases[] = {
        {"inside_the_marker_s_header", 10},
        {"inside_a_large_entry", big_starts + big.size() / 2},
        {"inside_the_central_directory", archive.size() - 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(instance());
        server.route("/packs/primermod.zip", {.body = archive,
                                              .content_type = "application/zip",
                                              .headers = {"ETag: \"pack\""},
                                              .ranges = true,
                                              .cuts = {c.cut_at}});
        auto cut = play();
        ASSERT_FALSE(cut);
        EXPECT_EQ(installed_files(instance()), (std::map<std::string, std::string>{}));
        EXPECT_FALSE(fs::exists(instance() / marker_name));
        EXPECT_EQ(fs::file_size(instance() / ".quorvel-download.partial"), c.cut_at);

        auto again = play();
        ASSERT_TRUE(again) << again.error().text;
        std::map<std::string, std::string> expected;
        for (const auto& entry : entries) expected[entry.name] = entry.data;
        // The game writes what it was given beside itself.
        auto after = installed_files(instance());
        after.erase("received_args.txt");
        after.erase("open_fds.txt");
        EXPECT_EQ(after, expected);
    }
}

// Archives the stream cannot follow still install, through act.zip's reading, and an archive whose
// index contradicts its entries stops the play with nothing of it installed and no marker.
TEST_F(StreamedInstall, APlayInstallsThroughTheFallBackOrRefusesAContradictingIndex) {
    struct Case {
        std::string title;
        std::vector<Crafted> entries;
        std::string error;  // empty: the play installs and starts the game
    } cases[] = {
        {"sizes_after_the_data",
         {{.name = marker_name, .data = "1.0", .sizes_after_data = true},
          {.name = "mc.exe", .data = game_script(0), .sizes_after_data = true, .unix_mode = 0100755}},
         ""},
        {"a_contradicting_index",
         {{.name = marker_name, .data = "1.0"},
          {.name = "mc.exe", .data = game_script(0), .listed_name = "other.exe", .unix_mode = 0100755}},
         installer::contradicting_index_text("mc.exe")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        fs::remove_all(instance());
        server.route("/packs/primermod.zip", {.body = craft_zip(c.entries), .content_type = "application/zip"});
        auto played = play();
        if (c.error.empty()) {
            ASSERT_TRUE(played) << played.error().text;
            EXPECT_EQ(read_bytes(instance() / marker_name), "1.0");
            EXPECT_TRUE(fs::exists(instance() / "received_args.txt")) << "the game ran";
        } else {
            ASSERT_FALSE(played);
            EXPECT_EQ(played.error().text, c.error);
            EXPECT_EQ(installed_files(instance()), (std::map<std::string, std::string>{}));
        }
    }
}

}  // namespace
}  // namespace quorvel::test
