/*
 * Checks, case by case in tables, the pure rules the installer keeps: which archive entry names
 * are the version marker under each file-name style, which temporary names tell their owner's
 * process id, when a server and a client version are the same, and how an exit status is written.
 * It also drives a DownloadProgress through uneven pieces, renders progress lines at fixed widths,
 * and reads Content-Range headers, range validators and the kept-download record strictly. Each
 * loop sets SCOPED_TRACE or streams the case, so a failure names its input.
 */
#include <gtest/gtest.h>

#include <optional>

#include "installer/cleanup_list.hpp"
#include "installer/download_progress.hpp"
#include "installer/download_resume.hpp"
#include "installer/launch_game.hpp"
#include "installer/progress_bar.hpp"
#include "installer/version_marker.hpp"
#include "installer/version_marker_entry.hpp"
#include "platform/replacement_names.hpp"

namespace quorvel::installer {
namespace {

// Windows' file systems match names without regard to case, so there a marker in other letters
// is the marker all the same, and must be put in place last like it.
TEST(InstallRules, VersionMarkerEntryWhateverTheSeparatorsAndAsTheFileSystemMatchesNames) {
    // Whether the name is the marker with posix-style matching and with windows-style matching;
    // posix only loosens separators, "./" and doubled slashes, never letter case.
    struct Case {
        std::string name;
        bool on_posix;
        bool on_windows;
    } cases[] = {
        {"minecraft/versioncl.txt", true, true},        {"minecraft\\versioncl.txt", true, true},
        {"./minecraft//versioncl.txt", true, true},     {"Minecraft/versioncl.txt", false, true},
        {"Minecraft/VersionCL.txt", false, true},       {"MINECRAFT\\VERSIONCL.TXT", false, true},
        {"minecraft/versioncl.txt.bak", false, false},  {"mods/minecraft/versioncl.txt", false, false},
        {"Mods/Minecraft/VersionCL.txt", false, false}, {"versioncl.txt", false, false},
        {"minecraft/versioncl_txt", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_version_marker(c.name, platform::FileNameStyle::posix), c.on_posix);
        EXPECT_EQ(names_version_marker(c.name, platform::FileNameStyle::windows), c.on_windows);
    }
}

// Only ".quorvel-<digits>-<digits>.part" as the whole name gives an owner; a missing or signed
// number, an extra part, anything before or after, or a process id too big for std::int64_t gives
// none.
TEST(InstallRules, TemporaryFilesAreKnownByTheirOwnersProcess) {
    struct Case {
        std::string name;
        // std::nullopt where the name is not a temporary name at all.
        std::optional<std::int64_t> owner;
    } cases[] = {
        {".quorvel-1234-0.part", 1234},
        {".quorvel-7-4294967295.part", 7},
        {platform::replacement_temporary_name(987654, 12), 987654},
        {".quorvel-1234.part", std::nullopt},
        {".quorvel--0.part", std::nullopt},
        {".quorvel-12-.part", std::nullopt},
        {".quorvel-+1-2.part", std::nullopt},
        {".quorvel-1-2-3.part", std::nullopt},
        {".quorvel-1-2.part.bak", std::nullopt},
        {"x.quorvel-1-2.part", std::nullopt},
        {".quorvel-99999999999999999999-1.part", std::nullopt},
        {".quorvel-play.lock", std::nullopt},
        {"act.zip", std::nullopt},
    };
    // The name replacement_temporary_name builds for process 987654 must read back as 987654, so
    // the two functions agree on the form.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::replacement_temporary_owner(c.name), c.owner);
    }
}

TEST(InstallRules, VersionsCompareAfterTrimmingUnicodeWhiteSpace) {
    // Every code point with the White_Space property, at both ends.
    const std::string all_spaces =
        "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84"
        "\xE2\x80\x85\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9"
        "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
    // Trimming is only at the ends: letter case, inner blanks and a trailing zero-width space
    // still make versions differ, and "" equals "\n" once trimmed.
    struct Case {
        std::string server, client;
        bool same;
    } cases[] = {
        {" 1.2 ", "1.2\n", true}, {"1.2", "1.2\r\n", true},          {all_spaces + "1.2" + all_spaces, "1.2", true},
        {"", "\n", true},         {"1.2", "1.2.0", false},           {"Beta", "beta", false},
        {"1 2", "1  2", false},   {"1.2", "1.2\xE2\x80\x8B", false},  // zero-width space is not white space
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.server + "|" + c.client);
        EXPECT_EQ(same_version(c.server, c.client), c.same);
    }
}

TEST(InstallRules, ExitStatusText) {
    // 4294967295 is the largest 32-bit exit code, written whole rather than as a negative number.
    EXPECT_EQ(exit_status_text({.exit_code = 0}), "ExitStatus(ExitStatus(0))");
    EXPECT_EQ(exit_status_text({.exit_code = 4294967295u}), "ExitStatus(ExitStatus(4294967295))");
    EXPECT_EQ(exit_status_text({.signal = 9, .signal_name = "SIGKILL"}), "ExitStatus(ExitStatus(signal: 9 (SIGKILL)))");
    EXPECT_EQ(exit_status_text({.signal = 6, .signal_name = "SIGABRT", .core_dumped = true}),
              "ExitStatus(ExitStatus(signal: 6 (SIGABRT) (core dumped)))");
}

// `announced` is the size given before the body, if any; the texts must come out the same either
// way.
TEST(InstallRules, DownloadStepsEndAtTheWholeBodyWhateverThePieces) {
    struct Case {
        std::uint64_t total;
        std::optional<std::uint64_t> announced;
        std::vector<std::string> texts;
    } cases[] = {
        {0, 0, {}},
        {0, std::nullopt, {}},
        {223211, 223211, {"Descargando Recursos... 100.00%"}},
        {223212, 223212, {"Descargando Recursos... 100.00%", "Descargando Recursos... 100.00%"}},
        {1000000,
         1000000,
         {"Descargando Recursos... 22.32%", "Descargando Recursos... 44.64%", "Descargando Recursos... 66.96%",
          "Descargando Recursos... 89.28%", "Descargando Recursos... 100.00%"}},
        {1000000,
         std::nullopt,
         {"Descargando Recursos... 22.32%", "Descargando Recursos... 44.64%", "Descargando Recursos... 66.96%",
          "Descargando Recursos... 89.28%", "Descargando Recursos... 100.00%"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + (c.announced ? " announced" : ""));
        std::vector<std::string> texts;
        std::vector<std::size_t> sent_after_piece;
        DownloadProgress progress(
            [&](std::uint64_t shown, std::uint64_t total) { texts.push_back(download_button_text(shown, total)); });
        if (c.announced) progress.expect(*c.announced);
        // Uneven pieces: a step is reported as soon as its bytes are in, never before.
        std::uint64_t received = 0;
        // Running totals are 1, 223210, 223211, 223212 and 523212, each clamped to `total`; for
        // one million bytes a step every 223211 bytes (22.32%) is first due after the third piece,
        // and the second after the fifth.
        for (std::uint64_t piece : {1ull, 223209ull, 1ull, 1ull, 300000ull}) {
            received = std::min(c.total, received + piece);
            progress.received(received);
            sent_after_piece.push_back(texts.size());
        }
        // complete() gives the 100.00% step that the pieces never reached, so every case ends at
        // the whole body.
        progress.complete(c.total);
        EXPECT_EQ(texts, c.texts);
        // After each piece: no step yet, none, one, one, then two (446422 <= 523212 < 669633).
        if (c.announced && c.total == 1000000) {
            EXPECT_EQ(sent_after_piece, (std::vector<std::size_t>{0, 0, 1, 1, 2}));
        }
    }
}

// A quarter of 2 MiB done in 3661.5 seconds is 01:01:01 elapsed and 3 x 3661.5 = 10984.5 seconds
// still to go.
TEST(InstallRules, ProgressLineFollowsTheTemplate) {
    ProgressView view{
        .position = 512ULL * 1024, .length = 2ULL * 1024 * 1024, .elapsed_seconds = 3661.5, .finished = false};
    auto line = render_progress_line(view, 80, false);
    // "⠁ [01:01:01] [" is 14 columns; the bar takes what the amounts leave of the 80.
    std::string tail = "] 512.00 KiB/2.00 MiB (10984.5s)";
    // The tail is 32 columns, so the bar is 80 - 14 - 32 = 34 columns: 8 '#' for the quarter done,
    // then '>' and '-' to its end.
    std::string bar(80 - 14 - tail.size(), '-');
    std::fill_n(bar.begin(), bar.size() / 4, '#');
    bar[bar.size() / 4] = '>';
    EXPECT_EQ(line, "⠁ [01:01:01] [" + bar + tail);

    // A finished line shows a blank in place of the spinner, a full bar of 60 - 14 - 26 = 20 '#'
    // and 0.0s left.
    view.position = view.length;
    view.finished = true;
    EXPECT_EQ(render_progress_line(view, 60, false),
              "  [01:01:01] [" + std::string(60 - 14 - 26, '#') + "] 2.00 MiB/2.00 MiB (0.0s)");
    // With colour on, the filled part starts with the cyan escape sequence.
    EXPECT_NE(render_progress_line(view, 60, true).find("\x1b[36m#"), std::string::npos);

    EXPECT_EQ(binary_bytes(1023), "1023 B");
    EXPECT_EQ(binary_bytes(1536), "1.50 KiB");
    // 1000000 / 1024 = 976.5625, shown to two places.
    EXPECT_EQ(binary_bytes(1000000), "976.56 KiB");
    EXPECT_EQ(binary_bytes(5ull << 30), "5.00 GiB");
}

TEST(InstallRules, DownloadRangesAndValidatorsAreReadStrictly) {
    struct RangeCase {
        std::string text;
        std::optional<ContentRange> range;
    } ranges[] = {
        {"bytes 400000-999999/1000000", ContentRange{400000, 999999, 1000000}},
        {"bytes 0-0/1", ContentRange{0, 0, 1}},
        {"bytes 5-9/*", std::nullopt},
        {"bytes */100", std::nullopt},
        {"bytes 9-5/100", std::nullopt},
        {"bytes 5-100/100", std::nullopt},
        {"items 0-1/2", std::nullopt},
        {"bytes 1-2/3 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : ranges) EXPECT_EQ(parse_content_range(c.text), c.range) << c.text;

    // A strong ETag is sent back as it is; a weak one gives way to Last-Modified, and with neither
    // the validator is empty.
    struct ValidatorCase {
        std::string etag, last_modified, validator;
    } validators[] = {
        {"\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT", "\"v1\""},
        {"W/\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT", "Tue, 01 Dec 2026 10:00:00 GMT"},
        {"W/\"v1\"", "", ""},
        {"", "", ""},
        {"\"v1\r\nX-Other: 1\"", "", ""},  // sent back, it would be a header of its own
    };
    for (const auto& c : validators)
        EXPECT_EQ(range_validator({.etag = c.etag, .last_modified = c.last_modified}), c.validator) << c.etag;

    const KeptDownload kept{"https://example.test/packs/primermod.zip", "\"v1\""};
    // The record's text must read back as the same URL and validator, while texts with a part
    // missing, an empty line or something more read as nothing.
    EXPECT_EQ(parse_kept_download(kept_download_text(kept)), kept);
    for (const char* text : {"", "\n", "https://a\n\n", "https://a\n\"v1\"", "https://a\n\"v1\"\nmore\n"})
        EXPECT_EQ(parse_kept_download(text), std::nullopt) << text;
}

}  // namespace
}  // namespace quorvel::installer
