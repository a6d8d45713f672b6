#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

/// The oldest runtime the shell runs on: the first whose environments take custom scheme
/// registrations, which the page scheme needs. Also the version an environment is asked to be
/// compatible with when the loader picks the runtime.
inline constexpr std::string_view custom_schemes_runtime_version = "110.0.1587.40";

/// What one registry root says of the installed (Evergreen) web view runtime.
struct RuntimeRegistration {
    std::optional<std::string> version;  ///< the `pv` value of the runtime's client key; absent when unset
    std::string application_folder;      ///< where that root's install keeps one folder per version
    /// The `EBWebView` value of the runtime's client state key: the folder of the version in use
    /// (<application folder>\<version>), which the vendor's loader reads first; absent when unset.
    std::optional<std::string> version_folder = std::nullopt;
};

/// The settings a user or an administrator gives every web view through the environment, which
/// the vendor's loader honours: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, WEBVIEW2_USER_DATA_FOLDER and
/// WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS. Empty values count as unset.
struct RuntimeOverrides {
    std::optional<std::string> browser_folder;
    std::optional<std::string> user_data_folder;
    std::optional<std::string> additional_arguments;
};

/// A place the web view may be started from.
struct RuntimeCandidate {
    enum class Kind {
        loader,    ///< WebView2Loader.dll: its documented export finds the runtime itself
        installed  ///< a runtime's own library, for its entry point
    };
    Kind kind;
    std::string library;  ///< the DLL's full path
    std::string version;  ///< the runtime's version; empty for the loader and a given browser folder
};

/// Whether a `pv` value names an installed runtime: an uninstalled one leaves it empty or "0.0.0.0".
bool is_installed_runtime_version(std::string_view version);

/// Whether a runtime of `version` ("120.0.2210.144") is at least custom_schemes_runtime_version,
/// comparing the four numbers in turn. A text that is not such a version is too old.
bool is_recent_enough_runtime(std::string_view version);

/// The candidates in the order they are tried: WebView2Loader.dll in the program's folder; then,
/// when the environment names a browser folder, only that folder's runtime; else the runtime of
/// each registration (machine-wide first, then the user's own) that names an installed version:
/// <version folder>\EBWebView\x64\EmbeddedBrowserWebView.dll, with the version folder from the
/// `EBWebView` value, or <application folder>\<pv> without one.
std::vector<RuntimeCandidate> web_view_runtime_candidates(std::string_view program_folder,
                                                          std::span<const RuntimeRegistration> registrations,
                                                          const RuntimeOverrides& overrides = {});

/// Why the window could not open, as the player is told in a message box: a program started
/// without a window has no console to say it on.
enum class StartFailure {
    no_runtime,   ///< no web view runtime was found
    old_runtime,  ///< only runtimes older than custom_schemes_runtime_version were found
    other,        ///< the window, the web view or the page failed; `detail` says how
};

/// The message box's text for `failure` of the program `product`.
std::string start_failure_text(StartFailure failure, std::string_view product, std::string_view detail);

}  // namespace quorvel::shell
