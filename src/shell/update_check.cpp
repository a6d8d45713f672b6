#include "shell/update_check.hpp"

#include <future>

#include "platform/self_update.hpp"
#include "runtime/console.hpp"
#include "runtime/task_pool.hpp"
#include "shell/main_loop.hpp"
#include "shell/window_requests.hpp"
#include "update/self_update.hpp"

namespace quorvel::shell {
namespace {

// After the page has loaded, the page's `getpass` and the profile it themes the page with come
// first; the check waits this long behind them.
constexpr guint delay_after_load_seconds = 3;

GtkWindow* main_gtk_window = nullptr;  // touched on the main loop only

// The yes/no dialog, modal to the window, on the main loop; the checking task waits for the answer.
bool ask_user(const update::UpdatePrompt& prompt) {
    auto answer = std::make_shared<std::promise<bool>>();
    auto answered = answer->get_future();
    post_to_main_loop([prompt, answer] {
        GtkWidget* dialog =
            gtk_message_dialog_new(main_gtk_window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                   GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", prompt.message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), prompt.title.c_str());
        gint response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        answer->set_value(response == GTK_RESPONSE_YES);
    });
    return answered.get();
}

update::UpdateUi window_ui() {
    return {
        .ask = ask_user,
        // The desktop's package installer asks for the rights it needs itself.
        .open_package = [](const std::filesystem::path& package,
                           bool) { return platform::open_with_default_handler(package); },
        // The new version is already running; this one ends as closing the window ends it.
        .end_program = [] { post_to_main_loop([] { end_program(); }); },
    };
}

gboolean start_check(gpointer) {
    auto pool = task_pool();
    if (!pool) {
        console::err("Sin actualización: " + pool.error().text);
        return G_SOURCE_REMOVE;
    }
    (*pool)->spawn([] { update::run_update_check(update::update_settings_of_this_build(), window_ui()); });
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(web_view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
    g_timeout_add_seconds(delay_after_load_seconds, start_check, nullptr);
}

}  // namespace

void schedule_update_check(WebKitWebView* web_view, GtkWindow* window) {
    if (update::update_check_disabled_reason(update::update_settings_of_this_build())) return;
    main_gtk_window = window;
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace quorvel::shell
