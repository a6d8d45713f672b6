/*
 * Connects the page's script messages to the shell core. install_bridge injects the bridge script
 * into the top frame at document start, only for pages matching the allow-list pattern. It also
 * registers a handler that can reply, and that handler's signal lands in on_message. on_message
 * reads the sender's URI and the message text. It wraps the WebKit reply in two callbacks, answer
 * and refuse, and hands all three to the core, which may reply later.
 */
#include "shell/gtk/bridge.hpp"

#include <memory>
#include <string>

#include "shell/core/bridge_script.hpp"
#include "shell/core/page_location.hpp"
#include "shell/core/shell_core.hpp"

namespace quorvel::shell::gtk {
namespace {

struct Bridge {
    WebKitWebView* web_view;
    ShellCore* core;
};

// The reply and its context, held until the one answer has gone back (on the UI thread).
std::shared_ptr<WebKitScriptMessageReply> held(WebKitScriptMessageReply* reply) {
    // The shared_ptr takes its own reference and drops it when its last copy goes, so the reply
    // outlives on_message while either callback is still pending.
    return {webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref};
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    // The JavaScript context is kept alive too, because answer builds its string value in it,
    // possibly after this handler has returned.
    std::shared_ptr<JSCContext> context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), g_object_unref);
    const char* uri = webkit_web_view_get_uri(bridge->web_view);
    // A value that is not text is no message at all.
    gchar* posted = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    // A non-string message reaches the core as empty text, not as a missing one.
    const std::string text = posted ? posted : "";
    g_free(posted);

    PageReply page_reply{
        .answer =
            [reply = held(reply), context](const std::string& answer) {
                JSCValue* result = jsc_value_new_string(context.get(), answer.c_str());
                webkit_script_message_reply_return_value(reply.get(), result);
                g_object_unref(result);
            },
        .refuse = [reply =
                       held(reply)] { webkit_script_message_reply_return_error_message(reply.get(), "not allowed"); },
        .replies_in_transport = true,
    };
    // A view without a URI is reported as an empty address, which the core can then refuse.
    bridge->core->receive_message(uri ? uri : "", text, std::move(page_reply));
    // TRUE tells WebKit the answer comes later through the held reply object, not from this
    // handler's return value.
    return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* content, WebKitWebView* web_view, ShellCore& core) {
    const std::string pattern = allow_list_pattern(page_location.origin);
    const gchar* const page_only[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(webkit_bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, page_only, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    auto* bridge = new Bridge{web_view, &core};  // lives as long as the program
    g_signal_connect(content, "script-message-with-reply-received::quorvel", G_CALLBACK(on_message), bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler_name, nullptr);
}

}  // namespace quorvel::shell::gtk
