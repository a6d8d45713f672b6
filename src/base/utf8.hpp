#pragma once
#include <string>
#include <string_view>

namespace quorvel::utf8 {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_valid(std::string_view text);

/// `text` with each maximal malformed subpart replaced by one U+FFFD (the WHATWG decoder's rule).
std::string replace_malformed(std::string_view text);

/// Appends the UTF-8 form of `code_point`.
void append(std::string& out, char32_t code_point);

}  // namespace quorvel::utf8
