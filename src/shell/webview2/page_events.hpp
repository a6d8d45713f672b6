#pragma once
#include "runtime/main_window.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell::webview2 {

/// The window `main` as `main_window` holds it: each event goes to the page as a web message
/// ({"event":…,"payload":…}), posted from the UI thread in the order the events were emitted.
/// `emit` is thread-safe. The web view must outlive the program's run.
class PageEvents final : public EventSink {
public:
    explicit PageEvents(ICoreWebView2* web_view) : web_view_(web_view) {}

    Result<> emit(std::string_view event, const std::string& payload_json) override;

private:
    ICoreWebView2* web_view_;  // touched on the UI thread only
};

}  // namespace quorvel::shell::webview2
