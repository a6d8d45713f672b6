#pragma once
#include <string>

#include "base/error.hpp"
#include "shell/webview2/web_view_runtime.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell::webview2 {

/// The web view found on this machine, loaded and ready to create environments.
class WebViewRuntime {
public:
    /// WebView2Loader.dll beside the program when it is there, else the runtime the environment
    /// names (WEBVIEW2_BROWSER_EXECUTABLE_FOLDER), else the installed (Evergreen) runtime the
    /// registry names, machine-wide first, then the user's own. An installed runtime older than
    /// custom_schemes_runtime_version is passed over. Fails, saying what was found, when none can
    /// be loaded; `too_old` tells the two failures apart.
    static Result<WebViewRuntime> find();
    /// Whether the last `find` failed only because the runtimes it found were too old.
    static bool too_old();

    /// Starts creating an environment; `handler` is called once, later, on this thread. The data
    /// live in WEBVIEW2_USER_DATA_FOLDER when set, else in `user_data_folder`. A failure here
    /// means the handler will not be called; a failed first try is tried once more.
    HRESULT create_environment(const std::wstring& user_data_folder,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

    const std::string& library() const { return library_; }

private:
    std::string library_;
    CreateCoreWebView2EnvironmentWithOptions loader_entry_ = nullptr;
    CreateWebViewEnvironmentWithOptionsInternal runtime_entry_ = nullptr;
    std::wstring runtime_version_;  // of the installed runtime; empty with the loader
    RuntimeOverrides overrides_;
};

}  // namespace quorvel::shell::webview2
