#include <gtest/gtest.h>

#include "shell/window_request.hpp"

namespace quorvel::shell {
namespace {

TEST(WindowRequests, ThePagesRequestsAreKnownByTheirExactNames) {
    using enum WindowRequest;
    struct Case {
        std::string_view name;
        WindowRequest request;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = read_window_request(c.name);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.request);
    }
}

TEST(WindowRequests, EveryOtherRequestIsRefusedByName) {
    for (std::string_view name : {"maximize", "unmaximize", "toggleMaximize", "setSize", "setPosition", "setTitle",
                                  "setResizable", "center", "Minimize", "close ", "", "start_dragging"}) {
        SCOPED_TRACE(name);
        auto read = read_window_request(name);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text, "window." + std::string(name) + " not allowed");
    }
}

}  // namespace
}  // namespace quorvel::shell
