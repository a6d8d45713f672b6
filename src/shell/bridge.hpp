#pragma once
#include <webkit2/webkit2.h>

#include "runtime/command_table.hpp"

namespace quorvel::shell {

/// Installs the bridge into the web view's content manager: the page script that defines
/// `window.quorvel`, and the message handler that runs commands (through `dispatch`) and window
/// requests. Only messages from the page's own origin are answered (the built-in page; in a
/// development build, the development server). `table` and `window` must outlive the web view.
void install_bridge(WebKitUserContentManager* content, WebKitWebView* web_view, const CommandTable& table,
                    GtkWindow* window);

}  // namespace quorvel::shell
