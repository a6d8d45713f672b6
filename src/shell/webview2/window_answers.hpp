#pragma once
#include <windows.h>

#include <nlohmann/json.hpp>

#include "shell/core/window_request.hpp"

namespace quorvel::shell::webview2 {

/// Carries out one window request on the UI thread: minimize, unminimize, show, hide and start
/// dragging act; the read-only queries report (positions and sizes in physical pixels). Close is
/// the core's.
nlohmann::json answer_window_request(HWND window, WindowRequest request);

}  // namespace quorvel::shell::webview2
