#pragma once
#include <string>

#include "base/error.hpp"
#include "shell/webview2/webview2_api.hpp"

namespace quorvel::shell::webview2 {

/// The web view found on this machine, loaded and ready to create environments.
class WebViewRuntime {
public:
    /// WebView2Loader.dll beside the program when it is there, else the installed (Evergreen)
    /// runtime the registry names, machine-wide first, then the user's own. Fails, naming both
    /// places, when neither can be loaded.
    static Result<WebViewRuntime> find();

    /// Starts creating an environment whose data lives in `user_data_folder`; `handler` is called
    /// once, later, on this thread. A failure here means the handler will not be called.
    HRESULT create_environment(const std::wstring& user_data_folder,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

    const std::string& library() const { return library_; }

private:
    std::string library_;
    CreateCoreWebView2EnvironmentWithOptions loader_entry_ = nullptr;
    CreateWebViewEnvironmentWithOptionsInternal runtime_entry_ = nullptr;
    std::wstring runtime_version_;  // of the installed runtime; empty with the loader
};

}  // namespace quorvel::shell::webview2
