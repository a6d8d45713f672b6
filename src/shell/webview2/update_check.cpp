#include "shell/webview2/update_check.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/self_update.hpp"
#include "runtime/console.hpp"
#include "runtime/task_pool.hpp"
#include "shell/main_loop.hpp"
#include "shell/webview2/com_callback.hpp"
#include "shell/webview2/com_strings.hpp"
#include "shell/webview2/window_requests.hpp"
#include "update/self_update.hpp"

namespace quorvel::shell::webview2 {
namespace {

// After the page has loaded, the page's `getpass` and the profile it themes the page with come
// first; the check waits this long behind them.
constexpr std::chrono::seconds delay_after_load{3};

HWND owner_window = nullptr;  // set once on the UI thread before the check can start

// The yes/no dialog, modal to the window, from the main loop; the checking task waits for the answer.
bool ask_user(const update::UpdatePrompt& prompt) {
    auto answer = std::make_shared<std::promise<bool>>();
    auto answered = answer->get_future();
    post_to_main_loop([prompt, answer] {
        int pressed = MessageBoxW(owner_window, wide(prompt.message).c_str(), wide(prompt.title).c_str(),
                                  MB_YESNO | MB_ICONQUESTION);
        answer->set_value(pressed == IDYES);
    });
    return answered.get();
}

update::UpdateUi window_ui() {
    return {
        .ask = ask_user,
        // The installer replaces the launcher's files, so the launcher ends once it has started.
        .open_package = [](const std::filesystem::path& package, bool elevated) -> Result<> {
            if (auto started = platform::start_passive_installer(package, elevated); !started) return started;
            post_to_main_loop([] { end_program(); });
            return {};
        },
        // The new version is already running; this one ends as closing the window ends it.
        .end_program = [] { post_to_main_loop([] { end_program(); }); },
    };
}

void start_check() {
    auto pool = task_pool();
    if (!pool) {
        console::err("Sin actualización: " + pool.error().text);
        return;
    }
    (*pool)->spawn([] {
        std::this_thread::sleep_for(delay_after_load);
        update::run_update_check(update::update_settings_of_this_build(), window_ui());
    });
}

}  // namespace

void schedule_update_check(ICoreWebView2* web_view, HWND window) {
    if (update::update_check_disabled_reason(update::update_settings_of_this_build())) return;
    owner_window = window;
    // The first load only. The handler stays registered: removing it from inside its own call
    // could free it while it runs.
    auto* loaded = make_callback<ICoreWebView2NavigationCompletedEventHandler>(
        [started = false](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) mutable {
            if (!started) start_check();
            started = true;
            return S_OK;
        });
    EventRegistrationToken token{};
    web_view->add_NavigationCompleted(loaded, &token);
    loaded->Release();
}

}  // namespace quorvel::shell::webview2
