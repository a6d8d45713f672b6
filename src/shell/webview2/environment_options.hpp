#pragma once
#include <optional>
#include <string>

#include <wrl/client.h>

#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell::webview2 {

/// The options a web view environment is created with: the page scheme registered (with a host,
/// so the built-in page has the origin "quorvel://app"), and the runtime version it must be
/// compatible with, and the browser arguments when given (null otherwise, like the language).
/// Everything else is the runtime's default.
Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    std::wstring target_version, std::optional<std::wstring> additional_arguments);

}  // namespace quorvel::shell::webview2
