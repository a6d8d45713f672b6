/*
 * Serves the built-in page assets under the page scheme: the request path is looked up, the asset
 * is decompressed, and its bytes go back with status 200 and the asset's MIME type.
 */
#include "shell/page_scheme.hpp"

#include <string>

#include "shell/page_assets.hpp"
#include "shell/page_location.hpp"

namespace quorvel::shell {
namespace {

void answer(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* body,
            const char* mime_type) {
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
    const PageAsset* asset = path ? find_page_asset(path) : nullptr;
    // An unknown path and a failed decompression both end in the same 404.
    auto bytes = asset ? decompress(*asset) : Result<std::string>(fail("not found"));
    if (!bytes) {
        // A static empty body, so nothing has to be freed.
        GBytes* empty = g_bytes_new_static("", 0);
        answer(request, 404, "Not Found", empty, "text/plain");
        g_bytes_unref(empty);
        return;
    }
    // The decompressed text moves to the heap and is owned by the GBytes, deleted when WebKit
    // drops the body.
    auto* owned = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    answer(request, 200, "OK", body, std::string(asset->mime_type).c_str());
    g_bytes_unref(body);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, page_scheme, on_page_request, nullptr, nullptr);
}

}  // namespace quorvel::shell
