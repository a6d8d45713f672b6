/*
 * Turns system results into text for error messages: an HRESULT as eight hex digits followed by
 * the system's wording, and a known folder's path converted to UTF-8.
 */
#include "shell/webview2/system_text.hpp"

#include <cstdio>

#include <shlobj.h>

#include "platform/windows_text.hpp"

namespace quorvel::shell::webview2 {

std::string hresult_text(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(code) + ": " + platform::windows_error_text(static_cast<unsigned long>(result));
}

std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) folder = platform::utf8_text(path);
    // Freed whether the lookup succeeded or not; a failed lookup leaves the folder empty.
    CoTaskMemFree(path);
    return folder;
}

}  // namespace quorvel::shell::webview2
