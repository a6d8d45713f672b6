#pragma once

namespace quorvel::platform {

/// True when standard error is an interactive terminal (so redrawing a line makes sense).
bool stderr_is_terminal();

/// The width of the terminal behind standard error, in columns; 80 when it cannot be asked.
int stderr_columns();

/// Makes a console the launcher's lines reach show them as the UTF-8 they are written in (the
/// lines are Spanish). Call it once at start-up; where terminals already take UTF-8 it does nothing.
void use_utf8_console();

}  // namespace quorvel::platform
