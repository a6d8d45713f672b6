#include <gtest/gtest.h>

#include "shell/web_view_runtime.hpp"

namespace quorvel::shell {
namespace {

using Kind = RuntimeCandidate::Kind;

constexpr const char* machine_wide = "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application";
constexpr const char* per_user = "C:\\Users\\Jos\xC3\xA9\\AppData\\Local\\Microsoft\\EdgeWebView\\Application";

TEST(WebViewRuntime, TheLoaderBesideTheProgramComesFirstThenEachInstalledRuntime) {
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

TEST(WebViewRuntime, ARegistrationWithoutAnInstalledVersionIsPassedOver) {
    struct Case {
        std::optional<std::string> version;
        bool used;
    } cases[] = {{std::nullopt, false}, {"", false}, {"0.0.0.0", false}, {"109.0.1518.78", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or("(absent)"));
        const RuntimeRegistration registrations[] = {{c.version, machine_wide}};
        auto candidates = web_view_runtime_candidates("C:\\Launcher\\", registrations);
        EXPECT_EQ(candidates.front().library, "C:\\Launcher\\WebView2Loader.dll");
        EXPECT_EQ(candidates.size(), c.used ? 2u : 1u);
    }
}

}  // namespace
}  // namespace quorvel::shell
