#pragma once
#include <atomic>
#include <memory>

#include <webkit2/webkit2.h>

#include "runtime/main_window.hpp"

namespace quorvel::shell {

/// The window `main` as `main_window` holds it: each event is handed to the page's dispatcher on
/// the GTK main loop, in the order the events were emitted. Once the window is gone every
/// emit is refused. `emit` is thread-safe; `window_gone` runs on the main loop.
class PageEvents : public EventSink, public std::enable_shared_from_this<PageEvents> {
public:
    explicit PageEvents(WebKitWebView* web_view) : web_view_(web_view) {}

    Result<> emit(std::string_view event, const std::string& payload_json) override;
    void window_gone() { gone_ = true; }

private:
    WebKitWebView* web_view_;  // touched on the main loop only
    std::atomic<bool> gone_{false};
};

}  // namespace quorvel::shell
