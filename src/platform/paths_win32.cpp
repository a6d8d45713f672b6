#include <windows.h>
// The known folders' identifiers are defined here rather than taken from a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/paths.hpp"
#include "platform/windows_text.hpp"

namespace quorvel::platform {

std::optional<std::string> documents_dir() {
    wchar_t* folder = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &folder);
    std::optional<std::string> documents;
    if (SUCCEEDED(found) && folder != nullptr && *folder != L'\0') documents = utf8_text(folder);
    // The folder text is the caller's to free, even when the call failed.
    ::CoTaskMemFree(folder);
    return documents;
}

std::optional<std::string> app_data_dir() {
    // Read wide, as the system keeps it: a user folder outside the ANSI code page stays whole.
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return std::nullopt;  // unset, or set to nothing
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);  // the size asked for includes the final NUL
    }
    return utf8_text(value);
}

std::filesystem::path native_path(std::string_view built) {
    std::wstring text = wide_text(built);
    for (auto& c : text)
        if (c == L'/') c = L'\\';
    return std::filesystem::path(std::move(text));
}

}  // namespace quorvel::platform
