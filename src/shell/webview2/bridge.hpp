#pragma once
#include <functional>

#include <windows.h>

#include "runtime/command_table.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell::webview2 {

/// Installs the bridge into the web view: the page's side, run at every document's creation before
/// the page's own script, and the handler that runs commands (through `dispatch`) and window
/// requests. Only messages from the page's own origin are answered (the built-in page; in a
/// development build, the development server). `ready` runs on the UI thread once the page's side
/// is in place; its argument is the web view's result. `web_view`, `table` and `window` must
/// outlive the program's run.
void install_bridge(ICoreWebView2* web_view, const CommandTable& table, HWND window,
                    std::function<void(HRESULT)> ready);

/// Posts one JSON text to the page; on the UI thread.
void post_to_page(ICoreWebView2* web_view, const std::string& json_text);

}  // namespace quorvel::shell::webview2
