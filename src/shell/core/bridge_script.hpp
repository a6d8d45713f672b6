#pragma once
#include <string>

namespace quorvel::shell {

// The page's side of the bridge, run at document start before the page's own script: defines
// `window.quorvel` (invoke, listen, window requests) and the drag region. The two web views
// carry its messages differently; the messages themselves are the same (see bridge_protocol.hpp).

/// For WebKitGTK: posts to the script message handler `bridge_handler_name`, whose promise
/// carries the answer; events arrive through `window.__quorvel_emit(name, payload)`.
const std::string& webkit_bridge_script();

/// For WebView2: posts through `window.chrome.webview`, numbering each message and settling its
/// promise with the answer of the same "id"; events arrive as {"event":…,"payload":…} messages.
const std::string& webview2_bridge_script();

/// The name of the script message handler the WebKitGTK bridge script posts to.
inline constexpr const char* bridge_handler_name = "quorvel";

}  // namespace quorvel::shell
