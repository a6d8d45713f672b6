#pragma once

namespace quorvel::platform {

/// True when standard error is an interactive terminal (so redrawing a line makes sense).
bool stderr_is_terminal();

/// The width of the terminal behind standard error, in columns; 80 when it cannot be asked.
int stderr_columns();

}  // namespace quorvel::platform
