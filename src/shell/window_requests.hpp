#pragma once
#include <string_view>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quorvel::shell {

/// One window request from the page. Minimize, unminimize, show, hide, close and start dragging
/// act; the read-only queries report; every other request is refused with
/// "window.<name> not allowed" and changes nothing.
Result<nlohmann::json> handle_window_request(GtkWindow* window, std::string_view name);

/// Ends the program at once with status 0, whatever is still running; flushes the streams first.
[[noreturn]] void end_program();

}  // namespace quorvel::shell
