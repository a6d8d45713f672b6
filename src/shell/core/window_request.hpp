#pragma once
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace quorvel::shell {

/// The window requests the page may make: the first six act, the rest only report.
enum class WindowRequest {
    minimize,
    unminimize,
    show,
    hide,
    close,
    start_dragging,
    scale_factor,
    inner_position,
    outer_position,
    inner_size,
    outer_size,
    is_fullscreen,
    is_minimized,
    is_maximized,
    is_focused,
    is_decorated,
    is_resizable,
    is_maximizable,
    is_minimizable,
    is_closable,
    is_visible,
    title,
    current_monitor,
    primary_monitor,
    available_monitors,
    theme,
};

/// A request and the name the page calls it by.
struct WindowRequestName {
    std::string_view name;
    WindowRequest request;
};

/// Every request the page may make, in the order of the enumeration.
std::span<const WindowRequestName> window_request_names();

/// The request named by the page ("minimize", "startDragging", "isFocused", …). Every other name,
/// maximize and resizing among them, is refused with "window.<name> not allowed".
Result<WindowRequest> read_window_request(std::string_view name);

/// The shapes positions and sizes are reported in: {"x":…,"y":…} and {"width":…,"height":…}.
nlohmann::json position_json(int x, int y);
nlohmann::json size_json(int width, int height);

}  // namespace quorvel::shell
