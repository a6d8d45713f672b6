/*
 * Checks that the window requests the native side accepts match the list each web view's page
 * script sends, and that every other name is refused. script_requests pulls the quoted names out
 * of a bridge script and splits them into the names the native side should accept and the names it
 * should refuse. The first test compares that split with window_request_names() for both the
 * WebKit and the WebView2 script. The second test feeds read_window_request names outside the list
 * and checks the exact refusal text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/bridge_script.hpp"
#include "shell/core/window_request.hpp"

namespace quorvel::shell {
namespace {

// The quoted names of the page script's window request list, split where the names the native
// side refuses begin.
struct ScriptRequests {
    std::vector<std::string> known, refused;
};

// Reads every single-quoted name between "const windowRequests = [" and the next "];". Names that
// start before the "// Refused" marker go to known and later ones go to refused, so the marker
// must sit inside the list.
ScriptRequests script_requests(const std::string& script) {
    const auto start = script.find("const windowRequests = [");
    const auto end = script.find("];", start);
    // With no marker, find returns npos, which is larger than any position, so every name lands in
    // known.
    const auto refused_from = script.find("// Refused", start);
    ScriptRequests found;
    // Each pass finds an opening quote, takes the text up to its matching close quote, and then
    // searches again after the close.
    for (auto at = script.find('\'', start); at < end; at = script.find('\'', at + 1)) {
        const auto close = script.find('\'', at + 1);
        (at < refused_from ? found.known : found.refused).push_back(script.substr(at + 1, close - at - 1));
        // Jumping to the closing quote keeps the next find from treating the close as a new
        // opening.
        at = close;
    }
    return found;
}

TEST(WindowRequests, TheNativeListIsThePageScriptsListInBothWebViews) {
    std::vector<std::string> native;
    for (const auto& [name, request] : window_request_names()) native.emplace_back(name);
    for (const std::string* script : {&webkit_bridge_script(), &webview2_bridge_script()}) {
        const auto requests = script_requests(*script);
        // Order counts as well as content: the script list must name the native requests in the
        // same order as window_request_names().
        EXPECT_EQ(requests.known, native);
        for (const auto& [name, request] : window_request_names()) {
            SCOPED_TRACE(name);
            // Each native name must read back as exactly the request it is paired with.
            auto read = read_window_request(name);
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, request);
        }
        // The names the script offers only to pass on the native side's refusal.
        ASSERT_FALSE(requests.refused.empty());
        for (const auto& name : requests.refused) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(read_window_request(name));
        }
    }
}

// The names cover near misses: case ("Minimize"), a trailing space ("close "), the empty string
// and snake case ("start_dragging").
TEST(WindowRequests, EveryOtherRequestIsRefusedByName) {
    for (std::string_view name : {"maximize", "unmaximize", "toggleMaximize", "setSize", "setPosition", "setTitle",
                                  "setResizable", "center", "Minimize", "close ", "", "start_dragging"}) {
        SCOPED_TRACE(name);
        auto read = read_window_request(name);
        ASSERT_FALSE(read);
        // For "setTitle" the expected text is "window.setTitle not allowed".
        EXPECT_EQ(read.error().text, "window." + std::string(name) + " not allowed");
    }
}

}  // namespace
}  // namespace quorvel::shell
