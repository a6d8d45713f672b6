/*
 * Maps the page's window-request names to `WindowRequest` values through a fixed table, and builds
 * the JSON shapes for positions and sizes.
 */
#include "shell/core/window_request.hpp"

#include <string>

namespace quorvel::shell {

namespace {

using enum WindowRequest;
// One entry per enumerator, in enumeration order, as `window_request_names` promises. Names absent
// here, such as the bridge script's maximize and set… names, are the ones `read_window_request`
// refuses.
constexpr WindowRequestName names[] = {
    {"minimize", minimize},
    {"unminimize", unminimize},
    {"show", show},
    {"hide", hide},
    {"close", close},
    {"startDragging", start_dragging},
    {"scaleFactor", scale_factor},
    {"innerPosition", inner_position},
    {"outerPosition", outer_position},
    {"innerSize", inner_size},
    {"outerSize", outer_size},
    {"isFullscreen", is_fullscreen},
    {"isMinimized", is_minimized},
    {"isMaximized", is_maximized},
    {"isFocused", is_focused},
    {"isDecorated", is_decorated},
    {"isResizable", is_resizable},
    {"isMaximizable", is_maximizable},
    {"isMinimizable", is_minimizable},
    {"isClosable", is_closable},
    {"isVisible", is_visible},
    {"title", title},
    {"currentMonitor", current_monitor},
    {"primaryMonitor", primary_monitor},
    {"availableMonitors", available_monitors},
    {"theme", theme},
};

}  // namespace

std::span<const WindowRequestName> window_request_names() { return names; }

// Exact, case-sensitive linear search; for example, "setTitle" gives "window.setTitle not
// allowed".
Result<WindowRequest> read_window_request(std::string_view name) {
    for (const auto& [known, request] : names)
        if (known == name) return request;
    return fail("window." + std::string(name) + " not allowed");
}

nlohmann::json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }
nlohmann::json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }

}  // namespace quorvel::shell
