#include <cstdlib>
#include <thread>

#include "app/commands.hpp"
#include "app/link_rule.hpp"
#include "instances/list_commands.hpp"
#include "platform/process.hpp"
#include "platform/terminal.hpp"
#include "presence/presence_updates.hpp"
#include "profile/profile_prefetch.hpp"
#include "runtime/console.hpp"
#include "runtime/start_time.hpp"
#include "runtime/task_pool.hpp"
#include "shell/shell.hpp"
#include "update/self_update.hpp"

using namespace quorvel;

int main() {
    // The web view's DMA-BUF renderer costs the web process about 90 MB more resident memory for
    // this page, with no faster start. Set before any thread exists; a value the user set wins.
    platform::set_launcher_only_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    platform::use_utf8_console();

    auto pool = TaskPool::create(std::thread::hardware_concurrency());
    if (!pool) {
        console::err("Failed building the Runtime: " + pool.error().text);
        return 1;
    }
    install_task_pool(std::move(*pool));
    record_launcher_start_time();

    // Discord shows the launcher as idle from the start. The client has just been created and is
    // not connected, so this only records the activity for its worker; the result is dropped.
    (void)presence::presence_idle();

    if (auto reason = update::update_check_disabled_reason(update::update_settings_of_this_build()))
        console::err(*reason);

    // The page asks for the saved key's profile only once it has loaded; fetched now, the answer
    // is there by then. A list that cannot be read is left for the page's getpass to report.
    if (auto key = instances::key_reading_would_load(); key && *key) profile::prefetch_profile(**key);

    static const CommandTable table = app::make_command_table();
    static const shell::Configuration configuration{table, app::link_opens_externally};
    auto ran = shell::run(configuration);
    if (!ran) {
        console::err("error while running the application: " + ran.error().text);
        return 1;
    }
    return 0;
}
