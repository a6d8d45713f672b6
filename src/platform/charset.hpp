#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::platform {

/// `bytes` in the system's converter named `encoding` (e.g. "WINDOWS-1251"), as UTF-8: each byte
/// the converter refuses, and an incomplete sequence at the end, becomes one U+FFFD. Nothing when
/// the system knows no converter of that name.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& encoding);

}  // namespace quorvel::platform
