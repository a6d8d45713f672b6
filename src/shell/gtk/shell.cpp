/*
 * Implements the GTK backend that ShellCore drives. create_window builds a fixed-size, undecorated
 * window around an ephemeral WebKit view, installs the page scheme, extra certificates and bridge,
 * and wires the view's and window's signals to the core. The core calls back into the backend to
 * load pages, run scripts, post messages, ask questions, answer window queries and open addresses
 * outside. wake lets any thread schedule run_posted_work on the GTK main loop, and run keeps both
 * objects as function statics so the pointers handed to GTK stay valid.
 */
#include "shell/shell.hpp"

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/update_install.hpp"
#include "runtime/settings.hpp"
#include "shell/core/shell_core.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/extra_certificates.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/window_answers.hpp"
#include "shell/window_icon.hpp"

namespace quorvel::shell {
namespace {

constexpr int window_width = 1280;
constexpr int window_height = 720;

// The page never leaves the built-in page; a `target="_blank"` link is the core's to open or not.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer core) {
    // Response decisions return FALSE so WebKit applies its default handling to them.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string address = uri ? uri : "";

    // Only a navigation action the core allows is used. A new-window action is always refused here
    // and then reported: a target="_blank" link is ignored, and its address goes to
    // new_window_requested.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && ShellCore::allows_navigation(address)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        static_cast<ShellCore*>(core)->new_window_requested(address);
    return TRUE;
}

// No second window is ever made (window.open included).
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// No context menu anywhere.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer core) { static_cast<ShellCore*>(core)->end_program(); }

void on_destroy(GtkWidget*, gpointer core) { static_cast<ShellCore*>(core)->end_program(); }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer core) {
    // Only the finished load is reported; started, redirected and committed events are dropped.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<ShellCore*>(core)->page_loaded();
}

gboolean run_posted_work(gpointer core) {
    static_cast<ShellCore*>(core)->run_posted_work();
    // Removing the source makes each wake run the core once; a later wake adds a fresh source.
    return G_SOURCE_REMOVE;
}

// The GTK window with WebKitGTK's web view.
class GtkBackend final : public Backend {
public:
    Result<> create_window(ShellCore& core) override {
        // Stored first, because wake hands core_ to the idle source.
        core_ = &core;
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = g_getenv("DISPLAY");
            return fail(display ? std::string("cannot open display ") + display
                                : "cannot open display: DISPLAY is not set");
        }
        // Named before the window exists, so the window is created under the program's id and
        // name.
        g_set_prgname(settings::app_id().c_str());
        g_set_application_name(settings::product_name);

        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (!window) return fail("the window could not be created");
        window_ = GTK_WINDOW(window);
        gtk_window_set_title(window_, settings::product_name);
        gtk_window_set_decorated(window_, FALSE);
        gtk_window_set_resizable(window_, FALSE);
        if (GdkPixbuf* icon = make_window_icon()) {
            gtk_window_set_icon(window_, icon);
            gtk_window_set_default_icon(icon);
            g_object_unref(icon);
        }

        // Ephemeral: the page keeps nothing between runs, so nothing is written for it.
        WebKitWebContext* context = webkit_web_context_new_ephemeral();
        // Both are set on the context before the view is made from it, so the first load already
        // sees the scheme and the certificates.
        register_page_scheme(context);
        trust_extra_certificates(context);
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        auto* view =
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr);
        if (!view) return fail("the web view could not be created");
        web_view_ = WEBKIT_WEB_VIEW(view);
        // A fixed size request with a non-resizable window gives exactly 1280 × 720.
        gtk_widget_set_size_request(GTK_WIDGET(web_view_), window_width, window_height);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web_view_));

        gtk::install_bridge(content, web_view_, core);
        g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), &core);
        g_signal_connect(web_view_, "create", G_CALLBACK(on_create), nullptr);
        g_signal_connect(web_view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
        g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), &core);
        g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &core);
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &core);
        // The core's result from web_view_ready becomes the result of the whole window setup.
        return core.web_view_ready();
    }

    Result<> load_page(const char* address) override {
        webkit_web_view_load_uri(web_view_, address);
        return {};
    }

    void evaluate_script(const std::string& script) override {
        // No callback is given, so the script's result and any error are dropped.
        webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }

    // The WebKit bridge script has no message channel towards the page; a message reaches it as
    // the event call it stands for.
    void post_message(const std::string& json_text) override {
        // json_text must be an object with event and payload fields: {"event":"saved","payload":3}
        // becomes a call of __quorvel_emit("saved", 3).
        evaluate_script("((m) => window.__quorvel_emit(m.event, m.payload))(" + json_text + ");");
    }

    // Each call adds one idle source on the default main context, so run_posted_work runs on the
    // GTK thread whichever thread called wake.
    void wake() override { g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_work, core_, nullptr); }

    Result<> run_loop() override {
        gtk_widget_show_all(GTK_WIDGET(window_));
        gtk_window_present(window_);
        gtk_main();
        // gtk_main returns only once the loop is quit, so getting here is reported as an error.
        return fail("the window's main loop ended");
    }

    bool ask_yes_no(const std::string& title, const std::string& message) override {
        GtkWidget* dialog =
            gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                   GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        // Only Yes counts; No or closing the dialog gives false.
        return response == GTK_RESPONSE_YES;
    }

    nlohmann::json answer_window_request(WindowRequest request) override {
        return gtk::answer_window_request(window_, request);
    }

    void open_externally(const std::string& address) override {
        // Started without a callback, so a launch failure is not reported.
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, nullptr, nullptr);
    }

    // The desktop's package installer asks for the rights it needs itself, and replaces nothing
    // while this program runs.
    Result<bool> open_update_package(const std::filesystem::path& package, bool) override {
        // A failure to open the package passes its error on; once the package is opened, false is
        // returned. The second argument is not used.
        if (auto opened = platform::open_with_default_handler(package); !opened) return std::unexpected(opened.error());
        return false;
    }

private:
    ShellCore* core_ = nullptr;
    GtkWindow* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
};

}  // namespace

Result<> run(const Configuration& configuration) {
    // Function statics are built on the first call and kept until exit, so the core pointer given
    // to every signal handler stays valid.
    static GtkBackend backend;
    static ShellCore core(backend, configuration);
    return core.run();
}

}  // namespace quorvel::shell
