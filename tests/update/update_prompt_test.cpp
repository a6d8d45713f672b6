/*
 * Tests for how unsigned release notes are made fit for the update dialog, and for the dialog
 * message that carries them. Control characters, escape sequences and bidirectional controls are
 * removed, while newlines, tabs and all other letters and symbols stay. Length is capped at
 * max_shown_notes characters, with an ellipsis marking a cut.
 */
#include "update/update_prompt.hpp"

#include <gtest/gtest.h>

namespace quorvel::update {
namespace {

// The notes are not signed: whatever the manifest holds reaches the dialog only as plain lines.
TEST(ShownNotes, KeepLinesAndTabsAndDropWhatCouldDisguiseThem) {
    // A CR LF pair becomes one newline, and a lone CR is dropped rather than turned into a line
    // break ("dos\rtres" shows as "dostres"). Only the escape character itself is removed, so
    // "[31m" stays visible as text.
    struct Case {
        const char* what;
        std::string notes;
        std::string shown;
    } cases[] = {
        {"plain", "Mejoras.\n\tMás rápido.", "Mejoras.\n\tMás rápido."},
        {"carriage returns", "uno\r\ndos\rtres", "uno\ndostres"},
        {"escape and bell", "a\x1b[31mb\ac", "a[31mbc"},
        {"DEL and C1 controls",
         "a\x7f"
         "b\u0085c\u009bd",
         "abcd"},
        {"bidirectional overrides and isolates", "\u202Eexe.txt\u202C \u2066x\u2069 \u202Ay\u202B\u2067\u2068",
         "exe.txt x y"},
        {"other letters stay", "日本語 😀 ñ", "日本語 😀 ñ"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown_notes(c.notes), c.shown);
    }
}

// The cap counts characters: max_shown_notes two-byte "ñ" pass whole, and one more is cut with
// "…". A 4 MiB input is cut the same way. Characters that are dropped do not count toward the cap,
// so a full-length text plus two escapes comes back unchanged and without an ellipsis.
TEST(ShownNotes, AreCutAtTheirLimitInCharactersNotBytes) {
    const std::string full(max_shown_notes, 'a');
    EXPECT_EQ(shown_notes(full), full);
    std::string wide;
    for (std::size_t i = 0; i < max_shown_notes; ++i) wide += "ñ";
    EXPECT_EQ(shown_notes(wide), wide);
    EXPECT_EQ(shown_notes(wide + "ñ"), wide + "…");
    EXPECT_EQ(shown_notes(std::string(std::size_t{4} * 1024 * 1024, 'x')), std::string(max_shown_notes, 'x') + "…");
    // Dropped characters do not count.
    EXPECT_EQ(shown_notes(full + "\x1b\x1b"), full);
}

// The notes in the message are already filtered: the escape between "a" and "b" is gone.
TEST(UpdatePrompt, CarriesTheShownNotes) {
    auto prompt = make_update_prompt("Quorvel Launcher", "1.5.0", "1.4.0",
                                     "a\x1b"
                                     "b");
    EXPECT_EQ(prompt.message,
              "Quorvel Launcher 1.5.0 is now available -- you have 1.4.0.\n\nWould you like to install it now?\n\n"
              "Release Notes:\nab");
}

}  // namespace
}  // namespace quorvel::update
