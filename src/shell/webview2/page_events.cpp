/*
 * emit builds the page message at once and queues its posting to the UI thread, so the web view is
 * touched only there.
 */
#include "shell/webview2/page_events.hpp"

#include "shell/bridge_protocol.hpp"
#include "shell/main_loop.hpp"
#include "shell/webview2/bridge.hpp"

namespace quorvel::shell::webview2 {

Result<> PageEvents::emit(std::string_view event, const std::string& payload_json) {
    post_to_main_loop(
        [web_view = web_view_, message = bridge_event(event, payload_json)] { post_to_page(web_view, message); });
    return {};
}

}  // namespace quorvel::shell::webview2
