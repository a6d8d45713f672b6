/*
 * Sends native events to the page by queuing bridge messages onto the UI thread.
 */
#include "shell/core/page_events.hpp"

#include "shell/core/bridge_protocol.hpp"
#include "shell/core/shell_core.hpp"

namespace quorvel::shell {

Result<> PageEvents::emit(std::string_view event, const std::string& payload_json) {
    if (core_.window_gone()) return fail("the window is closed");
    core_.post([this, message = bridge_event(event, payload_json)] {
        // Checked again when the work runs, since `end_program` may set the flag after `emit` has
        // returned.
        if (!core_.window_gone()) backend_.post_message(message);
    });
    return {};
}

}  // namespace quorvel::shell
