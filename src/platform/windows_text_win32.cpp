/*
 * Converts between UTF-8 and UTF-16 with the system code-page functions, and turns a Windows error
 * code into UTF-8 message text.
 */
#include <windows.h>

#include <climits>

#include "platform/windows_text.hpp"

namespace quorvel::platform {

std::wstring wide_text(std::string_view utf8) {
    // Empty input and input longer than the int count the API accepts both give an empty result.
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    // Without MB_ERR_INVALID_CHARS the system puts U+FFFD where the bytes are not UTF-8.
    const int size = static_cast<int>(utf8.size());
    // The first call, with no buffer, returns the needed length in wide characters; the second
    // fills a string of exactly that size.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    return text;
}

std::string utf8_text(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf16.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::string windows_error_text(unsigned long code) {
    wchar_t* message = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the buffer, so it is copied and
    // then freed with LocalFree; on failure length is 0 and the text stays empty.
    std::wstring text(message != nullptr ? message : L"", length);
    if (message != nullptr) ::LocalFree(message);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    // Reached when the system has no message or it was only line breaks and spaces; code 1234 then
    // gives "Error 1234".
    if (text.empty()) return "Error " + std::to_string(code);
    return utf8_text(text);
}

}  // namespace quorvel::platform
