// The installer test's stand-in, by the name it is given: as MicrosoftEdgeWebview2Setup.exe it is
// the vendor's bootstrapper (records its arguments in %USERPROFILE%\webview2-bootstrapper.txt and
// registers a per-user runtime, as the real one would); by any other name it is a launcher that
// keeps running, whose program file an upgrade has to wait for or end.
#include <windows.h>

#include <string>

namespace {

constexpr const wchar_t* runtime_key =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

int act_as_bootstrapper() {
    wchar_t profile[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 2;
    const std::wstring record = std::wstring(profile) + L"\\webview2-bootstrapper.txt";
    HANDLE file =
        ::CreateFileW(record.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    // The command line as it came, one line per run.
    const std::wstring line = std::wstring(::GetCommandLineW()) + L"\n";
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), text.data(), size, nullptr, nullptr);
    DWORD written = 0;
    const bool wrote = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!wrote) return 4;

    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, runtime_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 5;
    const wchar_t version[] = L"131.0.2903.112";
    const LSTATUS set = ::RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    ::RegCloseKey(key);
    return set == ERROR_SUCCESS ? 0 : 6;
}

}  // namespace

int main() {
    wchar_t own[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring name(own, length);
    if (name.ends_with(L"\\MicrosoftEdgeWebview2Setup.exe")) return act_as_bootstrapper();
    // Long enough for any test, short enough that a stray one ends by itself.
    ::Sleep(120000);
    return 0;
}
