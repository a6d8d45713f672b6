#include <windows.h>

#include <shellapi.h>

#include <cstdlib>

#include "platform/passive_installer.hpp"
#include "platform/update_install.hpp"
#include "platform/windows_text.hpp"

namespace quorvel::platform {
namespace {

std::unexpected<Error> last_error() { return fail(windows_error_text(::GetLastError())); }

// The system's msiexec.exe by its full name, never one a search of the folders would find first.
std::wstring system_msiexec() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"msiexec.exe";
    return std::wstring(folder, length) + L"\\msiexec.exe";
}

}  // namespace

std::string update_platform_key() {
#if defined(__x86_64__) || defined(_M_X64)
    return "windows-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "windows-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "windows-i686";
#else
    return "windows-unknown";
#endif
}

// Windows has no AppImage: an update is always an installer.
std::optional<std::filesystem::path> running_app_image() { return std::nullopt; }
std::optional<std::filesystem::path> app_image_of(const char*, const char*, const std::filesystem::path&) {
    return std::nullopt;
}

// The user's local (not roaming) application data: downloads need not follow the user around.
std::optional<std::filesystem::path> user_cache_dir() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || *local == L'\0') return std::nullopt;
    std::filesystem::path folder(local);
    if (!folder.is_absolute()) return std::nullopt;
    return folder;
}

Result<> replace_with_executable(const std::filesystem::path& replacement, const std::filesystem::path& target) {
    // Every file may run on Windows; the rename reaches the disk before this returns.
    if (!::MoveFileExW(replacement.wstring().c_str(), target.wstring().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_error();
    return {};
}

Result<> start_passive_installer(const std::filesystem::path& package, bool elevated) {
    const std::wstring package_text = std::filesystem::path(package).make_preferred().wstring();
    auto command = passive_installer_command(utf8_text(package_text));
    if (!command) return std::unexpected(command.error());
    const std::wstring program = command->through_msiexec ? system_msiexec() : package_text;
    const std::wstring parameters = wide_text(command->parameters);
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    // Synchronous, so the installer has started (or the user refused elevation) before we end.
    run.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    run.lpVerb = elevated ? L"runas" : L"open";
    run.lpFile = program.c_str();
    run.lpParameters = parameters.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&run)) return last_error();
    return {};
}

Result<> open_with_default_handler(const std::filesystem::path& file) {
    const std::wstring file_text = std::filesystem::path(file).make_preferred().wstring();
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = nullptr;  // the file type's default action
    open.lpFile = file_text.c_str();
    open.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&open)) return last_error();
    return {};
}

}  // namespace quorvel::platform
