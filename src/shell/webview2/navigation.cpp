/*
 * Keeps the web view on the built-in page. Any navigation to an address that is_page_address
 * rejects is cancelled, and every new-window request is marked handled so that no window opens. An
 * address that passes the caller's rule is opened later with the system's default handler, from
 * the main loop.
 */
#include "shell/webview2/navigation.hpp"

#include <string>

#include <shellapi.h>

#include "shell/main_loop.hpp"
#include "shell/page_location.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"

namespace quorvel::shell::webview2 {
namespace {

HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    // An unreadable URI is cancelled as well, and the result of put_Cancel becomes the handler's
    // result.
    if (FAILED(args->get_Uri(&uri))) return args->put_Cancel(TRUE);
    if (!is_page_address(take_string(uri))) args->put_Cancel(TRUE);
    return S_OK;
}

using LinkRule = bool (*)(std::string_view address);

HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args, LinkRule link_opens_externally) {
    args->put_Handled(TRUE);  // handled here: the web view opens nothing
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return S_OK;
    std::string address = take_string(uri);
    // An address the rule rejects is dropped silently: nothing opens.
    if (!link_opens_externally(address)) return S_OK;
    // The shell may take a while; it runs from the window's message loop, not inside the web
    // view's callback.
    post_to_main_loop([address = wide(address)] {
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    });
    return S_OK;
}

}  // namespace

void keep_on_page(ICoreWebView2* web_view, LinkRule link_opens_externally) {
    EventRegistrationToken token{};
    auto* navigation = make_callback<ICoreWebView2NavigationStartingEventHandler>(
        [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) { return on_navigation(args); });
    web_view->add_NavigationStarting(navigation, &token);
    navigation->Release();

    auto* new_window = make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
        [link_opens_externally](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            return on_new_window(args, link_opens_externally);
        });
    web_view->add_NewWindowRequested(new_window, &token);
    new_window->Release();
}

}  // namespace quorvel::shell::webview2
