#include "shell/webview2/runtime_loader.hpp"

#include <array>
#include <bit>
#include <optional>

#include "platform/windows_text.hpp"
#include "shell/web_view_runtime.hpp"
#include "shell/webview2/com_strings.hpp"
#include "shell/webview2/environment_options.hpp"
#include "shell/webview2/system_text.hpp"

namespace quorvel::shell::webview2 {
namespace {

// The stable runtime's client key, where its installer records the installed version as `pv`.
constexpr const wchar_t* runtime_client_key =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> installed_version(HKEY root) {
    // A machine-wide install registers in the 32-bit view of the registry.
    wchar_t value[128];
    DWORD size = sizeof value;
    if (RegGetValueW(root, runtime_client_key, L"pv", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return platform::utf8_text(value);
}

std::string program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return platform::utf8_text(std::wstring_view(path).substr(0, path.find_last_of(L'\\')));
}

}  // namespace

Result<WebViewRuntime> WebViewRuntime::find() {
    const std::array<RuntimeRegistration, 2> registrations{{
        {installed_version(HKEY_LOCAL_MACHINE),
         known_folder(FOLDERID_ProgramFilesX86) + "\\Microsoft\\EdgeWebView\\Application"},
        {installed_version(HKEY_CURRENT_USER),
         known_folder(FOLDERID_LocalAppData) + "\\Microsoft\\EdgeWebView\\Application"},
    }};
    for (const auto& candidate : web_view_runtime_candidates(program_folder(), registrations)) {
        std::wstring library = wide(candidate.library);
        if (GetFileAttributesW(library.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) continue;  // kept loaded for the whole run otherwise: the web view lives in it

        WebViewRuntime runtime;
        runtime.library_ = candidate.library;
        if (candidate.kind == RuntimeCandidate::Kind::loader)
            runtime.loader_entry_ = std::bit_cast<CreateCoreWebView2EnvironmentWithOptions>(
                GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions"));
        else
            runtime.runtime_entry_ = std::bit_cast<CreateWebViewEnvironmentWithOptionsInternal>(
                GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal"));
        runtime.runtime_version_ = wide(candidate.version);
        if (runtime.loader_entry_ || runtime.runtime_entry_) return runtime;
        FreeLibrary(module);
    }
    return fail(
        "no WebView2 runtime was found: neither WebView2Loader.dll beside the program nor an installed "
        "Microsoft Edge WebView2 Runtime (Evergreen)");
}

HRESULT WebViewRuntime::create_environment(const std::wstring& user_data_folder,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
    if (loader_entry_) {
        auto options = make_environment_options(wide(custom_schemes_runtime_version));
        return loader_entry_(nullptr, user_data_folder.c_str(), options.Get(), handler);
    }
    // The runtime checks the version asked for against its own: ask for exactly the one found.
    auto options = make_environment_options(runtime_version_);
    return runtime_entry_(true, installed_runtime, user_data_folder.c_str(), options.Get(), handler);
}

}  // namespace quorvel::shell::webview2
