#pragma once
#include <functional>
#include <string>

#include <windows.h>

#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell {
class ShellCore;
}

namespace quorvel::shell::webview2 {

/// Installs the bridge into the web view: the page's side, run at every document's creation before
/// the page's own script, and the handler that hands each message the page posts to `core`. Its
/// answers go back as web messages carrying the message's "id". `ready` runs on the UI thread once
/// the page's side is in place; its argument is the web view's result. `web_view` and `core` must
/// outlive the program's run.
void install_bridge(ICoreWebView2* web_view, ShellCore& core, std::function<void(HRESULT)> ready);

/// Posts one JSON text to the page; on the UI thread.
void post_to_page(ICoreWebView2* web_view, const std::string& json_text);

/// Reports to `core` what the web view decides with it: each navigation (cancelled unless the
/// core allows it), each request for a new window (the web view opens none itself) and each
/// finished navigation. Until one has succeeded, a navigation that failed goes to `failed` with the web view's reason
/// instead: the page would stay blank.
void watch_web_view(ICoreWebView2* web_view, ShellCore& core, std::function<void(int web_error_status)> failed);

}  // namespace quorvel::shell::webview2
