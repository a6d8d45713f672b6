#include <chrono>
#include <thread>

#include "runtime/console.hpp"
#include "runtime/task_pool.hpp"
#include "shell/core/shell_core.hpp"

namespace quorvel::shell {
namespace {

// After the page has loaded, the page's `getpass` and the profile it themes the page with come
// first; the check waits this long behind them.
constexpr std::chrono::seconds delay_after_load{3};

}  // namespace

void ShellCore::page_loaded() {
    if (loaded_once_) return;
    loaded_once_ = true;
    if (update::update_check_disabled_reason(update::update_settings_of_this_build())) return;
    start_update_check();
}

void ShellCore::start_update_check() {
    auto pool = task_pool();
    if (!pool) {
        console::err("Sin actualización: " + pool.error().text);
        return;
    }
    update::UpdateUi ui{
        .ask = [this](const update::UpdatePrompt& prompt) { return ask(prompt); },
        .open_package = [this](const std::filesystem::path& package, bool elevated) -> Result<> {
            auto opened = backend_.open_update_package(package, elevated);
            if (!opened) return std::unexpected(opened.error());
            // The installer replaces the program's files: this one must not be running then.
            if (*opened) post([this] { end_program(); });
            return {};
        },
        // The new version is already running; this one ends as closing the window ends it.
        .end_program = [this] { post([this] { end_program(); }); },
    };
    (*pool)->spawn([ui = std::move(ui)] {
        std::this_thread::sleep_for(delay_after_load);
        update::run_update_check(update::update_settings_of_this_build(), ui);
    });
}

}  // namespace quorvel::shell
