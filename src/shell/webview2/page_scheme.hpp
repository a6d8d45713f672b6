#pragma once
#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell::webview2 {

/// Serves the built-in assets under the page scheme: the three page paths answer their file,
/// every other path answers 404. `environment` makes the responses; both must outlive the run.
void serve_page_scheme(ICoreWebView2* web_view, ICoreWebView2Environment* environment);

}  // namespace quorvel::shell::webview2
