#include "shell/webview2/runtime_loader.hpp"

#include <array>
#include <bit>
#include <optional>

#include "platform/windows_text.hpp"
#include "shell/webview2/com_strings.hpp"
#include "shell/webview2/environment_options.hpp"
#include "shell/webview2/system_text.hpp"
#include "shell/webview2/web_view_runtime.hpp"

namespace quorvel::shell::webview2 {
namespace {

// The stable runtime's client key, where its installer records the installed version as `pv`,
// and its client state key, whose `EBWebView` value names the folder of the version in use.
constexpr const wchar_t* runtime_client_key =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* runtime_client_state_key =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
    // A machine-wide install registers in the 32-bit view of the registry.
    wchar_t value[MAX_PATH * 2];
    DWORD size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return platform::utf8_text(value);
}

RuntimeRegistration registration(HKEY root, const std::string& application_folder) {
    return {registry_text(root, runtime_client_key, L"pv"), application_folder,
            registry_text(root, runtime_client_state_key, L"EBWebView")};
}

std::optional<std::string> environment_text(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length <= 1) return std::nullopt;  // unset, or set to nothing
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), length));
    return platform::utf8_text(value);
}

RuntimeOverrides overrides_of_this_process() {
    return {environment_text(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"), environment_text(L"WEBVIEW2_USER_DATA_FOLDER"),
            environment_text(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS")};
}

bool last_find_too_old = false;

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
        registration(HKEY_LOCAL_MACHINE,
                     known_folder(FOLDERID_ProgramFilesX86) + "\\Microsoft\\EdgeWebView\\Application"),
        registration(HKEY_CURRENT_USER, known_folder(FOLDERID_LocalAppData) + "\\Microsoft\\EdgeWebView\\Application"),
    }};
    const RuntimeOverrides overrides = overrides_of_this_process();
    std::string older;  // the newest version passed over as too old
    for (const auto& candidate : web_view_runtime_candidates(program_folder(), registrations, overrides)) {
        if (!candidate.version.empty() && !is_recent_enough_runtime(candidate.version)) {
            if (older.empty()) older = candidate.version;
            continue;
        }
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
        runtime.overrides_ = overrides;
        if (runtime.loader_entry_ || runtime.runtime_entry_) {
            last_find_too_old = false;
            return runtime;
        }
        FreeLibrary(module);
    }
    last_find_too_old = !older.empty();
    if (last_find_too_old)
        return fail("the Microsoft Edge WebView2 Runtime installed (" + older + ") is older than " +
                    std::string(custom_schemes_runtime_version) + ", the first that serves the built-in page");
    return fail(
        "no WebView2 runtime was found: neither WebView2Loader.dll beside the program nor an installed "
        "Microsoft Edge WebView2 Runtime (Evergreen)");
}

bool WebViewRuntime::too_old() { return last_find_too_old; }

HRESULT WebViewRuntime::create_environment(const std::wstring& user_data_folder,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
    const std::wstring data_folder =
        overrides_.user_data_folder ? wide(*overrides_.user_data_folder) : user_data_folder;
    const std::optional<std::wstring> arguments =
        overrides_.additional_arguments ? std::optional(wide(*overrides_.additional_arguments)) : std::nullopt;
    auto start = [&] {
        if (loader_entry_) {
            // The loader reads the environment's settings itself.
            auto options = make_environment_options(wide(custom_schemes_runtime_version), std::nullopt);
            return loader_entry_(nullptr, user_data_folder.c_str(), options.Get(), handler);
        }
        // The runtime checks the version asked for against its own: ask for exactly the one found,
        // or, for a given browser folder of unknown version, the oldest the page can use.
        auto options = make_environment_options(
            runtime_version_.empty() ? wide(custom_schemes_runtime_version) : runtime_version_, arguments);
        return runtime_entry_(true, installed_runtime, data_folder.c_str(), options.Get(), handler);
    };
    // A runtime that is updating in place, or a browser process still ending, can fail the first
    // start; the vendor's loader tries once more.
    HRESULT started = start();
    if (FAILED(started)) started = start();
    return started;
}

}  // namespace quorvel::shell::webview2
