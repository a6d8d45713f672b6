/*
 * Serves requests under the built-in page origin from assets inside the program. A filter sends
 * every request below that origin to one handler. The handler maps the URI to a page path and
 * takes the status, type and bytes from answer_page_request. It then wraps them in a response that
 * the environment creates.
 */
#include "shell/webview2/page_scheme.hpp"

#include <string>

#include <shlwapi.h>
#include <wrl/client.h>

#include "shell/core/page_location.hpp"
#include "shell/core/page_request.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"

namespace quorvel::shell::webview2 {
namespace {

using Microsoft::WRL::ComPtr;

HRESULT on_request(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    // A request whose URI can't be read gets no response here, so the web view handles it on its
    // own.
    if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return S_OK;
    auto path = page_path_of(take_string(uri));
    // An address that page_path_of rejects is passed on as the empty path and gets whatever
    // answer_page_request gives for it.
    PageResponse answer = answer_page_request(path ? *path : std::string());

    ComPtr<IStream> body;
    // Attach keeps the stream's initial reference; the body's size is narrowed to UINT for the
    // call.
    body.Attach(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
    if (!body) return E_OUTOFMEMORY;
    const std::wstring headers = L"Content-Type: " + wide(answer.mime_type);
    ComPtr<ICoreWebView2WebResourceResponse> response;
    HRESULT made = environment->CreateWebResourceResponse(body.Get(), answer.status, wide(answer.reason).c_str(),
                                                          headers.c_str(), &response);
    if (FAILED(made)) return made;
    return args->put_Response(response.Get());
}

}  // namespace

void serve_page_scheme(ICoreWebView2* web_view, ICoreWebView2Environment* environment) {
    auto* handler = make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [environment](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return on_request(environment, args);
        });
    EventRegistrationToken token{};
    web_view->add_WebResourceRequested(handler, &token);
    handler->Release();
    const std::wstring every_page_path = wide(built_in_page.origin) + L"/*";
    web_view->AddWebResourceRequestedFilter(every_page_path.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
}

}  // namespace quorvel::shell::webview2
