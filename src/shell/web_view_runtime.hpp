#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell {

/// The runtime version a web view environment is asked to be compatible with when the loader
/// picks the runtime: the first whose environments take custom scheme registrations.
inline constexpr std::string_view custom_schemes_runtime_version = "110.0.1587.40";

/// What one registry root says of the installed (Evergreen) web view runtime.
struct RuntimeRegistration {
    std::optional<std::string> version;  ///< the `pv` value of the runtime's client key; absent when unset
    std::string application_folder;      ///< where that root's install keeps one folder per version
};

/// A place the web view may be started from.
struct RuntimeCandidate {
    enum class Kind {
        loader,    ///< WebView2Loader.dll: its documented export finds the runtime itself
        installed  ///< the installed runtime's own library, for its entry point
    };
    Kind kind;
    std::string library;  ///< the DLL's full path
    std::string version;  ///< the installed runtime's version; empty for the loader
};

/// Whether a `pv` value names an installed runtime: an uninstalled one leaves it empty or "0.0.0.0".
bool is_installed_runtime_version(std::string_view version);

/// The candidates in the order they are tried: WebView2Loader.dll in the program's folder, then
/// the runtime of each registration (machine-wide first, then the user's own) that names an
/// installed version: <application folder>\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll.
std::vector<RuntimeCandidate> web_view_runtime_candidates(std::string_view program_folder,
                                                          std::span<const RuntimeRegistration> registrations);

}  // namespace quorvel::shell
