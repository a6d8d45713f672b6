#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.hpp"

namespace quorvel::platform {

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

int stderr_columns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// A terminal decodes by its own setting, which the user chose; the launcher writes UTF-8 either way.
void use_utf8_console() {}

}  // namespace quorvel::platform
