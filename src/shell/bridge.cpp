#include "shell/bridge.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "shell/bridge_script.hpp"
#include "shell/main_loop.hpp"
#include "shell/page_location.hpp"
#include "shell/window_requests.hpp"

namespace quorvel::shell {
namespace {

using nlohmann::json;

struct Bridge {
    WebKitWebView* web_view;
    const CommandTable* table;
    GtkWindow* window;
};

// A reply waiting for its command; answered and freed on the main loop.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const Result<json>& outcome) {
    json message = outcome ? json{{"value", *outcome}} : json{{"error", outcome.error().text}};
    auto text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

Reply reply_later(WebKitScriptMessageReply* reply, JSCContext* context) {
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
    // Called exactly once, from a worker thread (or at once for an unknown name).
    return [pending](Result<json> outcome) {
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

    const char* uri = webkit_web_view_get_uri(bridge->web_view);
    if (!uri || !is_page_address(uri)) {
        webkit_script_message_reply_return_error_message(reply, "not allowed");
        return TRUE;
    }

    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    json message = text ? json::parse(text, nullptr, false) : json();
    g_free(text);
    auto field = [&](const char* key) { return message.is_object() && message.contains(key) ? message[key] : json(); };
    json kind = field("kind"), name = field("name");

    if (!name.is_string()) {
        answer(reply, context, fail("invalid message"));
    } else if (kind == "window") {
        answer(reply, context, handle_window_request(bridge->window, name.get_ref<const std::string&>()));
    } else if (kind == "invoke") {
        json args = field("args");
        if (args.is_null()) args = json::object();
        dispatch(*bridge->table, name.get<std::string>(), std::move(args), reply_later(reply, context));
    } else {
        answer(reply, context, fail("invalid message"));
    }
    return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* content, WebKitWebView* web_view, const CommandTable& table,
                    GtkWindow* window) {
    const std::string pattern = allow_list_pattern(page_location.origin);
    const gchar* const page_only[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, page_only, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    auto* bridge = new Bridge{web_view, &table, window};  // lives as long as the program
    g_signal_connect(content, "script-message-with-reply-received::quorvel", G_CALLBACK(on_message), bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler_name, nullptr);
}

}  // namespace quorvel::shell
