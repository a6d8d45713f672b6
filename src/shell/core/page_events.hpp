#pragma once
#include "runtime/main_window.hpp"
#include "shell/core/backend.hpp"

namespace quorvel::shell {

class ShellCore;

/// The window `main` as `main_window` holds it: each event goes to the page as one bridge message
/// ({"event":…,"payload":…}), handed over on the UI thread in the order the events were emitted.
/// Once the window is gone every emit is refused. `emit` is thread-safe.
class PageEvents final : public EventSink {
public:
    PageEvents(ShellCore& core, Backend& backend) : core_(core), backend_(backend) {}

    Result<> emit(std::string_view event, const std::string& payload_json) override;

private:
    ShellCore& core_;
    Backend& backend_;
};

}  // namespace quorvel::shell
