#pragma once
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "shell/core/window_request.hpp"

namespace quorvel::shell {

class ShellCore;

/// What a window toolkit and its web view do for the shell core; everything else (the bridge's
/// messages, page events, the posted-work queue, the update check, the navigation and link rules,
/// the program's end) is the core's. Every call but `wake` comes on the UI thread.
class Backend {
public:
    virtual ~Backend() = default;

    /// Makes the window and its web view, serving the page scheme and installing the page's side
    /// of the bridge. The backend reports to `core` from then on: the web view ready for the page
    /// (`web_view_ready`, now or later from the loop), each message, navigation, new-window
    /// request, finished load and the window's close. `core` outlives the backend's use of it.
    virtual Result<> create_window(ShellCore& core) = 0;
    /// Opens `address` (the built-in page's, or the development server's) in the web view.
    virtual Result<> load_page(const char* address) = 0;
    /// Runs a script in the page.
    virtual void evaluate_script(const std::string& script) = 0;
    /// Hands one JSON message to the page's side of the bridge.
    virtual void post_message(const std::string& json_text) = 0;
    /// Thread-safe: asks the loop to call `ShellCore::run_posted_work` soon, also from inside a
    /// modal dialog's loop.
    virtual void wake() = 0;
    /// Runs the window's loop on this thread; returns only when the web view could not be made.
    virtual Result<> run_loop() = 0;
    /// A yes/no question, modal to the window; true for yes.
    virtual bool ask_yes_no(const std::string& title, const std::string& message) = 0;

    /// One of the page's window requests, other than close (the core ends the program itself).
    virtual nlohmann::json answer_window_request(WindowRequest request) = 0;
    /// Opens an address with the system's default handler.
    virtual void open_externally(const std::string& address) = 0;
    /// Hands a verified update package to the system's installer. True when the installer
    /// replaces this program's files, so the program must end now; called on a worker thread.
    virtual Result<bool> open_update_package(const std::filesystem::path& package, bool elevated) = 0;
};

}  // namespace quorvel::shell
