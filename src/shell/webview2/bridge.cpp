/*
 * Connects the web view's events to ShellCore. Each message the page posts goes to the core with
 * its source address and a reply that posts the answer back as JSON. Navigations are cancelled
 * unless ShellCore::allows_navigation accepts the address, and requests for new windows are
 * swallowed and handed to the core. Finished navigations report to the core, or, before any has
 * succeeded, to the caller's failure callback. Each handler is a ComCallback whose creator
 * reference is released right after the web view registers it.
 */
#include "shell/webview2/bridge.hpp"

#include <memory>
#include <string>

#include "shell/core/bridge_script.hpp"
#include "shell/core/shell_core.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"

namespace quorvel::shell::webview2 {
namespace {

HRESULT on_message(ICoreWebView2* web_view, ShellCore& core, ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    // When the source or the text can't be read, the message is dropped with no reply, and S_OK
    // still goes back to the web view.
    if (FAILED(args->get_Source(&source))) return S_OK;
    const std::string page = take_string(source);
    LPWSTR posted = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&posted))) return S_OK;  // the bridge script posts text only
    PageReply reply;
    // The reply holds the raw web view pointer and may run after this handler has returned, which
    // is why the web view must outlive the run.
    reply.answer = [web_view](const std::string& answer) { post_to_page(web_view, answer); };
    core.receive_message(page, take_string(posted), std::move(reply));
    return S_OK;
}

HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    // A URI that can't be read is cancelled too, so only addresses the core has checked and
    // allowed go through.
    if (FAILED(args->get_Uri(&uri)) || !ShellCore::allows_navigation(take_string(uri))) args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT on_new_window(ShellCore& core, ICoreWebView2NewWindowRequestedEventArgs* args) {
    args->put_Handled(TRUE);  // handled here: the web view opens nothing
    LPWSTR uri = nullptr;
    if (SUCCEEDED(args->get_Uri(&uri))) core.new_window_requested(take_string(uri));
    return S_OK;
}

}  // namespace

void post_to_page(ICoreWebView2* web_view, const std::string& json_text) {
    web_view->PostWebMessageAsJson(wide(json_text).c_str());
}

void install_bridge(ICoreWebView2* web_view, ShellCore& core, std::function<void(HRESULT)> ready) {
    auto* handler = make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
        [&core](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return on_message(sender, core, args);
        });
    EventRegistrationToken token{};
    web_view->add_WebMessageReceived(handler, &token);
    // The web view keeps its own reference to the handler, so releasing the creator's leaves it
    // alive as long as the registration.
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

void watch_web_view(ICoreWebView2* web_view, ShellCore& core, std::function<void(int web_error_status)> failed) {
    // One token is reused for all three registrations; the handlers are never removed, so no token
    // is kept.
    EventRegistrationToken token{};
    auto* navigation = make_callback<ICoreWebView2NavigationStartingEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_navigation(args); });
    web_view->add_NavigationStarting(navigation, &token);
    navigation->Release();

    auto* new_window = make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
        [&core](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return on_new_window(core, args); });
    web_view->add_NewWindowRequested(new_window, &token);
    new_window->Release();

    auto* loaded = make_callback<ICoreWebView2NavigationCompletedEventHandler>(
        [&core, failed = std::move(failed), shown = false](ICoreWebView2*,
                                                           ICoreWebView2NavigationCompletedEventArgs* args) mutable {
            BOOL success = TRUE;
            // Once the page is up, a later failure (a reload) leaves it as it is.
            if (!shown && args && SUCCEEDED(args->get_IsSuccess(&success)) && !success) {
                COREWEBVIEW2_WEB_ERROR_STATUS status{};
                args->get_WebErrorStatus(&status);
                failed(static_cast<int>(status));
                return S_OK;
            }
            shown = true;
            core.page_loaded();
            return S_OK;
        });
    web_view->add_NavigationCompleted(loaded, &token);
    loaded->Release();
}

}  // namespace quorvel::shell::webview2
