#include "shell/webview2/bridge.hpp"

#include <memory>
#include <string>

#include "shell/bridge_protocol.hpp"
#include "shell/bridge_script.hpp"
#include "shell/main_loop.hpp"
#include "shell/page_location.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"
#include "shell/webview2/window_requests.hpp"

namespace quorvel::shell::webview2 {
namespace {

using nlohmann::json;

struct Bridge {
    ICoreWebView2* web_view;
    const CommandTable* table;
    HWND window;
};

HRESULT on_message(const Bridge& bridge, ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    if (FAILED(args->get_Source(&source)) || !is_page_address(take_string(source))) return S_OK;
    LPWSTR posted = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&posted))) return S_OK;  // the bridge script posts text only
    const std::string text = take_string(posted);

    auto message = read_bridge_message(text);
    if (!message) {
        // Answered only when the page can tell which call it is for.
        if (json id = bridge_message_id(text); !id.is_null())
            post_to_page(bridge.web_view, bridge_answer(std::unexpected(message.error()), id));
    } else if (message->kind == BridgeMessage::Kind::window) {
        post_to_page(bridge.web_view, bridge_answer(handle_window_request(bridge.window, message->name), message->id));
    } else {
        // The reply comes once, from a worker thread (or at once for an unknown name); the web
        // view is reached from the UI thread only.
        dispatch(
            *bridge.table, message->name, std::move(message->args),
            [web_view = bridge.web_view, id = message->id](Result<json> outcome) {
                post_to_main_loop([web_view, answer = bridge_answer(outcome, id)] { post_to_page(web_view, answer); });
            });
    }
    return S_OK;
}

}  // namespace

void post_to_page(ICoreWebView2* web_view, const std::string& json_text) {
    web_view->PostWebMessageAsJson(wide(json_text).c_str());
}

void install_bridge(ICoreWebView2* web_view, const CommandTable& table, HWND window,
                    std::function<void(HRESULT)> ready) {
    Bridge bridge{web_view, &table, window};
    auto* handler = make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
        [bridge](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_message(bridge, args); });
    EventRegistrationToken token{};
    web_view->add_WebMessageReceived(handler, &token);
    handler->Release();

    // Called by the web view when the script is in place, or here when it could not even start.
    auto report = std::make_shared<std::function<void(HRESULT)>>(std::move(ready));
    auto* added = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [report](HRESULT result, LPCWSTR) {
            (*report)(result);
            return S_OK;
        });
    HRESULT started = web_view->AddScriptToExecuteOnDocumentCreated(wide(webview2_bridge_script()).c_str(), added);
    added->Release();
    if (FAILED(started)) (*report)(started);
}

}  // namespace quorvel::shell::webview2
