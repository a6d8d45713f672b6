/*
 * Builds and runs the program's single window in one pass. GTK and the web view are set up, the
 * page scheme, certificates and bridge installed, and navigation kept to the page's own origin.
 * The window's event sink is stored in main_window before the first page load. gtk_main then runs
 * on this thread, and closing or destroying the window marks the sink gone and ends the program.
 */
#include "shell/shell.hpp"

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "runtime/main_window.hpp"
#include "runtime/settings.hpp"
#include "shell/bridge.hpp"
#include "shell/extra_certificates.hpp"
#include "shell/page_events.hpp"
#include "shell/page_location.hpp"
#include "shell/page_scheme.hpp"
#include "shell/update_check.hpp"
#include "shell/window_icon.hpp"
#include "shell/window_requests.hpp"

namespace quorvel::shell {
namespace {

constexpr int window_width = 1280;
constexpr int window_height = 720;

// The page never leaves the built-in page; a `target="_blank"` link goes to the desktop's
// default handler when its address passes the link rule, and opens nothing otherwise.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer configuration) {
    // Response decisions return FALSE so WebKit handles them as usual.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string address = uri ? uri : "";

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_page_address(address)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // A refused new-window action is opened outside only when the configured rule accepts its
    // address; a refused in-page navigation opens nothing.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
        static_cast<const Configuration*>(configuration)->link_opens_externally(address))
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, nullptr, nullptr);
    return TRUE;
}

// No second window is ever made (window.open included).
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// No context menu anywhere.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { end_program(); }

void on_destroy(GtkWidget*, gpointer events) {
    // Marked gone before the program ends, so events emitted from other threads after this are
    // refused.
    static_cast<PageEvents*>(events)->window_gone();
    end_program();
}

}  // namespace

Result<> run(const Configuration& configuration) {
    // Fails without a display; the message names the DISPLAY value or says it is unset.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return fail(display ? std::string("cannot open display ") + display
                            : "cannot open display: DISPLAY is not set");
    }
    g_set_prgname(settings::app_id().c_str());
    g_set_application_name(settings::product_name);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return fail("the window could not be created");
    gtk_window_set_title(GTK_WINDOW(window), settings::product_name);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    if (GdkPixbuf* icon = make_window_icon()) {
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
    }

    // Ephemeral: the page keeps nothing between runs, so nothing is written for it.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    register_page_scheme(context);
    trust_extra_certificates(context);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr);
    if (!view) return fail("the web view could not be created");
    WebKitWebView* web_view = WEBKIT_WEB_VIEW(view);
    // A fixed size request with a non-resizable window gives exactly 1280 × 720.
    gtk_widget_set_size_request(GTK_WIDGET(web_view), window_width, window_height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view));

    install_bridge(content, web_view, configuration.commands, GTK_WINDOW(window));
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy),
                     const_cast<Configuration*>(&configuration));
    g_signal_connect(web_view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(web_view, "context-menu", G_CALLBACK(on_context_menu), nullptr);

    // The setup step: from here on native code reaches the page through `main_window`.
    auto events = std::make_shared<PageEvents>(web_view);
    main_window().set(events);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), events.get());

    schedule_update_check(web_view, GTK_WINDOW(window));
    webkit_web_view_load_uri(web_view, start_address);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    gtk_main();
    // gtk_main returns once the main loop is quit, and run then reports success.
    return {};
}

}  // namespace quorvel::shell
