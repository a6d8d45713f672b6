// The command-line text the game launcher is started with on Windows. The table holds the
// cases a folder name can bring; under wine the process launch table checks the same rules
// against the system's real parser.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows_command_line.hpp"

namespace quorvel::platform {
namespace {

TEST(WindowsCommandLine, EachArgumentReadsBackAsOneArgumentExactlyAsGiven) {
    struct Row {
        const char* argument;
        const char* written;
    };
    const Row rows[] = {
        {R"(--workDir=C:\Users\Ana\AppData\Roaming\Pack\minecraft)",
         R"(--workDir=C:\Users\Ana\AppData\Roaming\Pack\minecraft)"},
        {R"(--workDir=C:\Mis Juegos\Pack Uno\minecraft)", R"("--workDir=C:\Mis Juegos\Pack Uno\minecraft")"},
        {"--workDir=C:\\Users\\Núñez\\Ñandú 日本語\\minecraft",
         "\"--workDir=C:\\Users\\Núñez\\Ñandú 日本語\\minecraft\""},
        {"--workDir=C:\\Ñandú\\minecraft", "--workDir=C:\\Ñandú\\minecraft"},  // letters alone need no quotes
        {R"(--workDir=C:\Mis Juegos\)", R"("--workDir=C:\Mis Juegos\\")"},     // the closing quote stays a quote
        {R"(--workDir=C:\Juegos\\)", R"(--workDir=C:\Juegos\\)"},              // unquoted: backslashes are literal
        {R"(--workDir=C:\el "mejor" pack)", R"("--workDir=C:\el \"mejor\" pack")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(\\servidor\pack\minecraft)", R"(\\servidor\pack\minecraft)"},
        {"", R"("")"},
        {"\ttab and\nline feed\v", "\"\ttab and\nline feed\v\""},
        {"it's %PATH% & ^ | < >", "\"it's %PATH% & ^ | < >\""},  // no shell reads the line
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(quote_windows_argument(row.argument), row.written);
    }
}

TEST(WindowsCommandLine, TheProgramIsQuotedAndFollowedByItsOneArgument) {
    EXPECT_EQ(windows_command_line(R"(C:\Mis Juegos\mc.exe)", R"(--workDir=C:\Mis Juegos\minecraft)"),
              R"("C:\Mis Juegos\mc.exe" "--workDir=C:\Mis Juegos\minecraft")");
    EXPECT_EQ(windows_command_line(R"(C:\Juegos\Pack\)", ""), R"("C:\Juegos\Pack\" "")");
}

}  // namespace
}  // namespace quorvel::platform
