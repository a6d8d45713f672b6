#include <windows.h>

#include "platform/terminal.hpp"

namespace quorvel::platform {

// A console, not a file or pipe: only a console has a mode to read.
bool stderr_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int stderr_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}

// A console decodes the bytes written to it in its output code page, an OEM one by default, in
// which "á" and "ñ" come out as other letters. Redirected streams take the bytes as they are.
void use_utf8_console() { ::SetConsoleOutputCP(CP_UTF8); }

}  // namespace quorvel::platform
