#pragma once
#include <string_view>

#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell::webview2 {

/// Keeps the web view on the page: a navigation anywhere else is cancelled, no new window is ever
/// made (window.open included), and a link meant for a new window goes to the system's default
/// handler when its address passes `link_opens_externally`, else nowhere.
void keep_on_page(ICoreWebView2* web_view, bool (*link_opens_externally)(std::string_view address));

}  // namespace quorvel::shell::webview2
