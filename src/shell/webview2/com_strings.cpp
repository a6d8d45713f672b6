/*
 * Moves strings across the COM boundary: UTF-8 to UTF-16 for calls, and buffers from
 * CoTaskMemAlloc in both directions, freed on take and allocated on give.
 */
#include "shell/webview2/com_strings.hpp"

#include <cstring>

#include <objbase.h>

#include "platform/windows_text.hpp"

namespace quorvel::shell::webview2 {

std::wstring wide(std::string_view text) { return platform::wide_text(text); }

std::string take_string(LPWSTR text) {
    std::string converted = text ? platform::utf8_text(text) : std::string();
    CoTaskMemFree(text);
    return converted;
}

HRESULT give_string(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    // One extra wchar_t holds the terminator, so an empty view still yields a one-character ""
    // buffer, never null.
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    *out = copy;
    return S_OK;
}

}  // namespace quorvel::shell::webview2
