/*
 * Connects the page's JavaScript to native code. install_bridge injects the page script for the
 * page origin and registers a message handler. on_message refuses messages while the view is away
 * from the page address and parses the JSON text. It answers window requests at once and hands
 * commands to dispatch with a reply that is answered later on the main loop.
 */
#include "shell/bridge.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "shell/bridge_protocol.hpp"
#include "shell/bridge_script.hpp"
#include "shell/main_loop.hpp"
#include "shell/page_location.hpp"
#include "shell/window_requests.hpp"

namespace quorvel::shell {
namespace {

using nlohmann::json;

// This is the handler's data: the view whose address is checked, the commands to run, and the
// window that window requests act on.
struct Bridge {
    WebKitWebView* web_view;
    const CommandTable* table;
    GtkWindow* window;
};

// A reply waiting for its command; answered and freed on the main loop.
struct PendingReply {
    // Both hold their own reference, which reply_later takes and the posted answer releases.
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Result<json>& outcome) {
    // Every outcome, value or failure, goes back as one JSON string through bridge_answer; the
    // page script throws its "error" member.
    JSCValue* value = jsc_value_new_string(context, bridge_answer(outcome).c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

Reply reply_later(WebKitScriptMessageReply* reply, JSCContext* context) {
    // Taking references keeps the reply and context alive after on_message returns, since a
    // command answers later from another thread.
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
    // Called exactly once, from a worker thread (or at once for an unknown name).
    return [pending](Result<json> outcome) {
        // GTK and WebKit objects belong to the main thread, so the worker's outcome is posted
        // there to be answered.
        post_to_main_loop([pending, outcome = std::move(outcome)] {
            answer(pending->reply, pending->context, outcome);
            webkit_script_message_reply_unref(pending->reply);
            g_object_unref(pending->context);
            delete pending;
        });
    };
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    JSCContext* context = jsc_value_get_context(value);

    // The address is checked on each message, so after navigating away from the page the handler
    // refuses messages even though it stays registered.
    const char* uri = webkit_web_view_get_uri(bridge->web_view);
    if (!uri || !is_page_address(uri)) {
        webkit_script_message_reply_return_error_message(reply, "not allowed");
        return TRUE;
    }

    // WebKit carries the reply itself; a message needs no "id".
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    auto message = text ? read_bridge_message(text) : Result<BridgeMessage>(fail("invalid message"));
    g_free(text);
    if (!message)
        answer(reply, context, std::unexpected(message.error()));
    else if (message->kind == BridgeMessage::Kind::window)
        answer(reply, context, handle_window_request(bridge->window, message->name));
    else
        dispatch(*bridge->table, message->name, std::move(message->args), reply_later(reply, context));
    return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* content, WebKitWebView* web_view, const CommandTable& table,
                    GtkWindow* window) {
    // The script goes only into top-frame documents whose address matches the page origin's
    // pattern, so other pages and frames get no window.quorvel.
    const std::string pattern = allow_list_pattern(page_location.origin);
    const gchar* const page_only[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(webkit_bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, page_only, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    auto* bridge = new Bridge{web_view, &table, window};  // lives as long as the program
    g_signal_connect(content, "script-message-with-reply-received::quorvel", G_CALLBACK(on_message), bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler_name, nullptr);
}

}  // namespace quorvel::shell
