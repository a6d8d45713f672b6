#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvel::shell {

/// Starts the launcher's own update check a few moments after the page has first loaded, so it
/// never competes with the page's first command and paint. At most once per run.
void schedule_update_check(WebKitWebView* web_view, GtkWindow* window);

}  // namespace quorvel::shell
