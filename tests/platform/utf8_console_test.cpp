// On Windows a console shows the launcher's Spanish lines as written: the bytes are UTF-8 and the
// console decodes them in its output code page.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal.hpp"

namespace quorvel::platform {
namespace {

// Gives the test process a console if it has none and switches it to UTF-8 with use_utf8_console.
// It then opens CONOUT$, which reaches the active screen buffer even when the standard handles are
// redirected.
TEST(Utf8Console, ASpanishLineReadsBackFromTheConsoleAsWritten) {
    if (::GetConsoleWindow() == nullptr) ::AllocConsole();
    use_utf8_console();
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    // The cursor position read here, before writing, is where the line starts and where it is read
    // back from.
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(console, &screen))
        GTEST_SKIP() << "no working console here (wine without a display has none)";
    EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));

    const std::string line = "La aplicación se ha iniciado. Ñandú";
    const std::wstring shown = L"La aplicaci\u00f3n se ha iniciado. \u00d1and\u00fa";
    DWORD written = 0;
    // WriteFile sends the raw UTF-8 bytes, so the console itself decodes them in its output code
    // page.
    ASSERT_TRUE(::WriteFile(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
    std::wstring read_back(shown.size(), L'\0');
    DWORD read = 0;
    ASSERT_TRUE(::ReadConsoleOutputCharacterW(console, read_back.data(), static_cast<DWORD>(read_back.size()),
                                              screen.dwCursorPosition, &read));
    // Trimmed to the characters actually read, so a short read fails the comparison.
    read_back.resize(read);
    EXPECT_TRUE(read_back == shown);
    ::CloseHandle(console);
}

}  // namespace
}  // namespace quorvel::platform
#endif
