#pragma once
#include <windows.h>

#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell::webview2 {

/// Starts the launcher's own update check a few moments after the page has first loaded, so it
/// never competes with the page's first command and paint. At most once per run. The prompt is
/// a yes/no message box owned by `window`.
void schedule_update_check(ICoreWebView2* web_view, HWND window);

}  // namespace quorvel::shell::webview2
