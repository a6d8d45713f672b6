#pragma once
#include <string>
#include <string_view>

// Text at the Windows border: the system speaks UTF-16, the launcher UTF-8. Only the Windows
// halves of the seam include this.

namespace quorvel::platform {

/// UTF-8 to UTF-16; a sequence that is not UTF-8 becomes U+FFFD.
std::wstring wide_text(std::string_view utf8);

/// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8_text(std::wstring_view utf16);

/// The system's own text for a Windows error code (GetLastError), without its final line break;
/// "Error <code>" when the system has none.
std::string windows_error_text(unsigned long code);

}  // namespace quorvel::platform
