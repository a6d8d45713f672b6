/*
 * Serves the page scheme from answer_page_request: each request path becomes a PageResponse, whose
 * status, reason, MIME type and body go back to WebKit as one response.
 */
#include "shell/gtk/page_scheme.hpp"

#include <string>

#include "shell/core/page_location.hpp"
#include "shell/core/page_request.hpp"

namespace quorvel::shell {
namespace {

void answer(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* body, const char* mime_type) {
    // The stream takes its own reference to the body, and the response holds the stream, so both
    // local references are dropped once the request is finished.
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(body));
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, mime_type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // The response lives on the heap and is owned by the GBytes below, so its body is served
    // without a copy and deleted when the last reference to the body goes.
    auto* response = new PageResponse(answer_page_request(path ? path : ""));
    GBytes* body = g_bytes_new_with_free_func(
        response->body.data(), response->body.size(), [](gpointer p) { delete static_cast<PageResponse*>(p); },
        response);
    answer(request, static_cast<guint>(response->status), std::string(response->reason).c_str(), body,
           std::string(response->mime_type).c_str());
    g_bytes_unref(body);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, page_scheme, on_page_request, nullptr, nullptr);
}

}  // namespace quorvel::shell
