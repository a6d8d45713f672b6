#include "platform/windows_command_line.hpp"

namespace quorvel::platform {

std::string quote_windows_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    // Backslashes are literal except in a run that ends at a quote, where each pair is one
    // backslash and an odd one out escapes the quote.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted.push_back(c);
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');  // the closing quote must not be escaped
    quoted.push_back('"');
    return quoted;
}

std::string windows_command_line(std::string_view program, std::string_view argument) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "\"" + a temporary string.
    std::string line(1, '"');
    line.append(program).append("\" ").append(quote_windows_argument(argument));
    return line;
}

}  // namespace quorvel::platform
