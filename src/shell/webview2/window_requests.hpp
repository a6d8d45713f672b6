#pragma once
#include <string_view>

#include <windows.h>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quorvel::shell::webview2 {

/// One window request from the page, on the UI thread. Minimize, unminimize, show, hide, close and
/// start dragging act; the read-only queries report (positions and sizes in physical pixels);
/// every other request is refused with "window.<name> not allowed" and changes nothing.
Result<nlohmann::json> handle_window_request(HWND window, std::string_view name);

/// Ends the program at once with status 0, whatever is still running; flushes the streams first.
[[noreturn]] void end_program();

}  // namespace quorvel::shell::webview2
