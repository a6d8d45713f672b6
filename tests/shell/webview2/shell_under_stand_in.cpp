// The Windows window as the program runs it, with the stand-in web view beside it
// (stand_in_web_view.cpp as WebView2Loader.dll), and two commands: `getpass` sends a row of
// events and answers null. The stand-in prints its checks and closes the window at the end.
#include <cstdio>
#include <thread>

#include "runtime/command_table.hpp"
#include "runtime/main_window.hpp"
#include "runtime/task_pool.hpp"
#include "shell/shell.hpp"

using namespace quorvel;

int main() {
    auto pool = TaskPool::create(2);
    if (!pool) return 2;
    install_task_pool(std::move(*pool));

    static CommandTable table;
    table.add("getpass", [](const nlohmann::json&) -> Result<nlohmann::json> {
        auto row = main_window().begin_row();
        if (!row.send("change", "Jugar") || !row.send("enable", "aa")) return fail("the row was refused");
        return nlohmann::json(nullptr);
    });
    static const shell::Configuration configuration{table, [](std::string_view) { return false; }};
    auto ran = shell::run(configuration);
    std::printf("FAIL the window's run ended: %s\n", ran ? "without an error" : ran.error().text.c_str());
    return 1;
}
