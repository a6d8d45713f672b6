/*
 * Tests how the Windows shell picks the web view runtime to load, which runtime versions it
 * accepts, and the texts shown to the player when the window cannot start.
 * `web_view_runtime_candidates` takes the program's folder, the runtime registrations and optional
 * overrides, and returns an ordered list of libraries to try; in every case here the loader beside
 * the program comes first. `is_recent_enough_runtime` gates a dotted version against the minimum
 * that knows custom schemes. `start_failure_text` turns a `StartFailure` kind into the player's
 * message. Only these free functions are called, with fixed paths.
 */
#include <gtest/gtest.h>

#include "shell/webview2/web_view_runtime.hpp"

namespace quorvel::shell {
namespace {

using Kind = RuntimeCandidate::Kind;

// Install roots used as the folder of a registration; each installed candidate's library is built
// below one of them.
constexpr const char* machine_wide = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application";
constexpr const char* per_user = "C:\\Users\\Jos\xC3\xA9\\AppData\\Local\\Microsoft\\EdgeWebView\\Application";

// Trace: the program's folder has no trailing separator, so "\\WebView2Loader.dll" is appended to
// it; each registration becomes its root + "\\" + version +
// "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll", in the order given, so two registrations give
// three candidates.
TEST(WebViewRuntime, TheLoaderBesideTheProgramComesFirstThenEachInstalledRuntime) {
    // A registration is its version, then its root folder, with an optional third field naming the
    // runtime's own folder.
    const RuntimeRegistration registrations[] = {{"120.0.2210.144", machine_wide}, {"121.0.2277.83", per_user}};
    auto candidates = web_view_runtime_candidates("C:\\Games\\Quorvel Launcher", registrations);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0].kind, Kind::loader);
    EXPECT_EQ(candidates[0].library, "C:\\Games\\Quorvel Launcher\\WebView2Loader.dll");
    EXPECT_EQ(candidates[1].kind, Kind::installed);
    EXPECT_EQ(candidates[1].library,
              std::string(machine_wide) + "\\120.0.2210.144\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    EXPECT_EQ(candidates[1].version, "120.0.2210.144");
    EXPECT_EQ(candidates[2].library,
              std::string(per_user) + "\\121.0.2277.83\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    EXPECT_EQ(candidates[2].version, "121.0.2277.83");
}

// An absent, empty or all-zero version adds no installed candidate, leaving only the loader; a
// real version adds one, for a count of 2.
TEST(WebViewRuntime, ARegistrationWithoutAnInstalledVersionIsPassedOver) {
    struct Case {
        std::optional<std::string> version;
        bool used;
    } cases[] = {{std::nullopt, false}, {"", false}, {"0.0.0.0", false}, {"109.0.1518.78", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or("(absent)"));
        const RuntimeRegistration registrations[] = {{c.version, machine_wide}};
        // The trailing backslash here must not be doubled: the loader's path still reads
        // "C:\\Launcher\\WebView2Loader.dll".
        auto candidates = web_view_runtime_candidates("C:\\Launcher\\", registrations);
        EXPECT_EQ(candidates.front().library, "C:\\Launcher\\WebView2Loader.dll");
        EXPECT_EQ(candidates.size(), c.used ? 2u : 1u);
    }
}

TEST(WebViewRuntime, TheFolderTheClientStateNamesWinsOverTheLayoutGuessedFromTheVersion) {
    const std::string moved = "D:\\Runtimes\\EdgeWebView\\121.0.2277.83";
    const RuntimeRegistration registrations[] = {{"120.0.2210.144", machine_wide, moved},
                                                 {std::nullopt, per_user, std::string(per_user) + "\\122.0.1.2\\"},
                                                 {"0.0.0.0", per_user, std::string(per_user) + "\\123.0.0.1"}};
    auto candidates = web_view_runtime_candidates("C:\\Launcher", registrations);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[1].library, moved + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    EXPECT_EQ(candidates[1].version, "121.0.2277.83");
    EXPECT_EQ(candidates[2].library, std::string(per_user) + "\\122.0.1.2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    EXPECT_EQ(candidates[2].version, "122.0.1.2");
}

// An override folder replaces every installed runtime with one candidate whose version is empty,
// behind the loader.
TEST(WebViewRuntime, ABrowserFolderFromTheEnvironmentReplacesTheInstalledRuntimes) {
    const RuntimeRegistration registrations[] = {{"120.0.2210.144", machine_wide}};
    RuntimeOverrides overrides{.browser_folder = "E:\\Fixed\\WebView2"};
    auto candidates = web_view_runtime_candidates("C:\\Launcher", registrations, overrides);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].library, "C:\\Launcher\\WebView2Loader.dll");
    EXPECT_EQ(candidates[1].library, "E:\\Fixed\\WebView2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    EXPECT_EQ(candidates[1].version, "");

    // With the empty override the list falls back to the registration, so the second candidate
    // carries its version again.
    overrides.browser_folder = "";  // set but empty: as if unset
    EXPECT_EQ(web_view_runtime_candidates("C:\\Launcher", registrations, overrides).size(), 2u);
    EXPECT_EQ(web_view_runtime_candidates("C:\\Launcher", registrations, overrides)[1].version, "120.0.2210.144");
}

// The minimum is 110.0.1587.40, compared part by part as numbers and requiring exactly four
// numeric parts: 110.0.1588.0 passes though its last part is 0, while 99.0.9999.9999 fails because
// 99 < 110. Three or five parts, a letter or a sign fail.
TEST(WebViewRuntime, OnlyARuntimeThatKnowsCustomSchemesIsRecentEnough) {
    struct Case {
        const char* version;
        bool recent;
    } cases[] = {{"110.0.1587.40", true},    {"110.0.1587.41", true},
                 {"110.0.1588.0", true},     {"111.0.0.0", true},
                 {"120.0.2210.144", true},   {"110.0.1587.39", false},
                 {"110.0.1500.99", false},   {"109.0.1518.78", false},
                 {"99.0.9999.9999", false},  {"", false},
                 {"0.0.0.0", false},         {"110.0.1587", false},
                 {"110.0.1587.40.1", false}, {"110.0.1587.x", false},
                 {"-1.0.0.0", false},        {"abc", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(is_recent_enough_runtime(c.version), c.recent);
    }
}

// For a missing or old runtime the text names the program and links the download page, and the
// detail argument is left out; for any other failure the detail follows the program's sentence
// after a colon.
TEST(WebViewRuntime, ThePlayerIsToldWhatStoppedTheWindow) {
    const std::string missing = start_failure_text(StartFailure::no_runtime, "Quorvel Launcher", "ignored");
    EXPECT_NE(missing.find("Quorvel Launcher necesita Microsoft Edge WebView2 Runtime, que no está instalado"),
              std::string::npos);
    EXPECT_NE(missing.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos);

    const std::string old = start_failure_text(StartFailure::old_runtime, "Quorvel Launcher", "ignored");
    EXPECT_NE(old.find("110.0.1587.40 o posterior"), std::string::npos);
    EXPECT_NE(old.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos);

    EXPECT_EQ(
        start_failure_text(StartFailure::other, "Quorvel Launcher", "the web view could not be created: 0x80004005"),
        "Quorvel Launcher no pudo abrir su ventana: the web view could not be created: 0x80004005");
}

}  // namespace
}  // namespace quorvel::shell
