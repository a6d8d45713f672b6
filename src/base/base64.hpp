#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::base64 {

/// Standard alphabet with "=" padding.
std::string encode(std::string_view bytes);
/// Standard alphabet; padding required where the length needs it; nothing else allowed (no
/// line breaks or blanks). Nothing when the text is not base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace quorvel::base64
