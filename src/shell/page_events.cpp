/*
 * Turns each event into a dispatcher call posted to the main loop. gone_ is checked on emit and
 * again when the work runs, as the window may close in between.
 */
#include "shell/page_events.hpp"

#include <nlohmann/json.hpp>

#include "shell/main_loop.hpp"

namespace quorvel::shell {

Result<> PageEvents::emit(std::string_view event, const std::string& payload_json) {
    if (gone_) return fail("the window is closed");
    // Invalid UTF-8 in the name is replaced rather than thrown.
    auto name = nlohmann::json(std::string(event)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto script = "window.__quorvel_emit(" + name + ", " + payload_json + ");";
    post_to_main_loop([self = shared_from_this(), script = std::move(script)] {
        if (self->gone_) return;
        webkit_web_view_evaluate_javascript(self->web_view_, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    });
    return {};
}

}  // namespace quorvel::shell
