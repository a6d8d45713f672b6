#pragma once
#include <string>
#include <string_view>

#include <windows.h>

namespace quorvel::shell::webview2 {

/// UTF-8 to UTF-16 for the web view's calls (see platform/windows_text.hpp).
std::wstring wide(std::string_view text);

/// A string the web view handed out (from CoTaskMemAlloc) as UTF-8; frees it. Null is "".
std::string take_string(LPWSTR text);

/// A copy for the web view to free (CoTaskMemAlloc), as its out-parameters expect.
HRESULT give_string(std::wstring_view text, LPWSTR* out);

}  // namespace quorvel::shell::webview2
