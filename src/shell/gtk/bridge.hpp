#pragma once
#include <webkit2/webkit2.h>

namespace quorvel::shell {
class ShellCore;
}

namespace quorvel::shell::gtk {

/// Installs the page's side of the bridge (run at document start on the page's own origin) and
/// hands each message to `core`; WebKit's reply object carries each answer back. `web_view` and
/// `core` must outlive the web view.
void install_bridge(WebKitUserContentManager* content, WebKitWebView* web_view, ShellCore& core);

}  // namespace quorvel::shell::gtk
