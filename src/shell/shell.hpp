#pragma once
#include "app/command_table.hpp"
#include "app/error.hpp"

namespace quorvel::shell {

/// Opens the window `main` on the built-in page, stores it in `main_window` (the setup step),
/// and runs the GTK main loop on this thread. Returns only when the display, the window or the
/// web view cannot be made; closing the window ends the program with status 0.
/// `table` must live as long as the program.
Result<> run(const CommandTable& table);

}  // namespace quorvel::shell
