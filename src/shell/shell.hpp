#pragma once
#include <string_view>

#include "base/error.hpp"
#include "runtime/command_table.hpp"

namespace quorvel::shell {

/// What start-up hands the shell: the commands the page may call and the rule for the links it
/// opens in a new window. Both must live as long as the program.
struct Configuration {
    const CommandTable& commands;
    bool (*link_opens_externally)(std::string_view address);
};

/// Opens the window `main` on the built-in page, stores it in `main_window` (the setup step),
/// and runs the window's event loop on this thread. Returns only when the display, the window or
/// the web view cannot be made; closing the window ends the program with status 0.
Result<> run(const Configuration& configuration);

}  // namespace quorvel::shell
