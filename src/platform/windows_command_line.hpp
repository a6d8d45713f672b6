#pragma once
#include <string>
#include <string_view>

// A Windows program receives one command-line text, which its C runtime (or CommandLineToArgvW)
// splits into arguments. These write that text so the split gives back exactly what was meant.

namespace quorvel::platform {

/// `argument` as one argument of a command line: as it is when it has no blank, tab, line break
/// or quote and is not empty; otherwise in quotes, with each quote escaped by a backslash and
/// the backslashes just before a quote (or before the closing one) doubled. UTF-8 in, UTF-8 out.
std::string quote_windows_argument(std::string_view argument);

/// The command line that starts `program` with the one `argument`. The program's name is always
/// quoted and taken literally up to the next quote (Windows names cannot hold one).
std::string windows_command_line(std::string_view program, std::string_view argument);

}  // namespace quorvel::platform
