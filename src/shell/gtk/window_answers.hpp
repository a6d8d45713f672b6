#pragma once
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "shell/core/window_request.hpp"

namespace quorvel::shell::gtk {

/// Carries out one window request: minimize, unminimize, show, hide and start dragging act; the
/// read-only queries report (positions and sizes in physical pixels). Close is the core's.
nlohmann::json answer_window_request(GtkWindow* window, WindowRequest request);

}  // namespace quorvel::shell::gtk
